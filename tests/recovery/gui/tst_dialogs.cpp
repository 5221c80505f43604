// The wizard's dialogs: what each answer returns, the checks OK makes, and what Preferences
// takes back into the settings.
#include "WizardDriver.h"
#include "recovery/BaseElement.h"
#include "recovery/FileFormats.h"
#include "recovery/RecoverySettings.h"

#include "recovery/DeviceAccess.h"
#include "recovery/gui/AboutDialog.h"
#include "recovery/gui/FileExistsDialog.h"
#include "recovery/gui/FilePropertiesDialog.h"
#include "recovery/gui/FormatDialog.h"
#include "recovery/gui/HelpLauncher.h"
#include "recovery/gui/LanguageDialog.h"
#include "recovery/gui/PreferencesDialog.h"
#include "recovery/gui/PreviewPane.h"
#include "recovery/gui/ProbableSizeDialog.h"
#include "recovery/gui/QuickStartDialog.h"
#include "recovery/gui/RecoverDialog.h"
#include "recovery/gui/SizeText.h"
#include "recovery/gui/SplashWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

class StubQuestions : public TRecoveryQuestions
{
public:
    bool AskRecoverTarget(QString &, bool &, bool) override { return true; }
    TProbableSizeAnswer AskProbableSize(TBaseElement &, const TFormat &) override { return {}; }
    TExistsChoice AskFileExists(const QString &) override { return TExistsChoice::Cancel; }
    bool AskSaveAs(const QString &, const QString &, QString &) override { return false; }
    bool ConfirmStopScan() override { return true; }
    bool ConfirmStopRecovery() override { return true; }
    bool ConfirmRemoveFormat(const QString &) override { return true; }
    void ShowError(const QString &) override {}
};

// The dialogs are never run with exec: the tests reach the controls through accessors, click or
// call accept and reject directly, and then read the result, so no modal event loop can block
// them.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts contain English digit grouping such as 1,000, which would change with the
    // locale of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // withBytes is the text for the size itself, onDisk the text after rounding up to whole
    // 4096-byte blocks.
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("withBytes");
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("small") << qint64(1000) << "1,000 (1,000 bytes)"
                               << "4 KB (4,096 bytes)";
        // The short form is cut, not rounded: 1536 bytes are 1.5 KB and show as 1 KB.
        QTest::newRow("1536") << qint64(1536) << "1 KB (1,536 bytes)"
                              << "4 KB (4,096 bytes)";
        QTest::newRow("4096 stays") << qint64(4096) << "4 KB (4,096 bytes)"
                                    << "4 KB (4,096 bytes)";
        // One byte below the change of unit: 2047.99 KB is cut to 2,047 KB, while the size on disk
        // rounds up to 2097152 and already shows in MB.
        QTest::newRow("below 2 MB in KB") << qint64(2097151) << "2,047 KB (2,097,151 bytes)"
                                          << "2 MB (2,097,152 bytes)";
        QTest::newRow("2 MB in MB") << qint64(2097152) << "2 MB (2,097,152 bytes)"
                                    << "2 MB (2,097,152 bytes)";
        // The factor is made 64 bits wide first, because 3 GB does not fit a signed 32-bit int.
        QTest::newRow("3 GB in GB") << qint64(3) * 1073741824 << "3 GB (3,221,225,472 bytes)"
                                    << "3 GB (3,221,225,472 bytes)";
        // An empty file takes no block, so its size on disk stays 0 and is not raised to 4 KB.
        QTest::newRow("empty") << qint64(0) << "0 (0 bytes)"
                               << "0 (0 bytes)";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, withBytes);
        QFETCH(QString, onDisk);
        QCOMPARE(SizeWithBytes(bytes), withBytes);
        QCOMPARE(SizeWithBytes(SizeOnDisk(bytes)), onDisk);
    }

    void formatDialogChecks_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole number") << "2048"
                                      << "Notes" << true;
        QTest::newRow("blanks around") << " 64 "
                                       << "Notes" << true;
        QTest::newRow("letters") << "12a"
                                 << "Notes" << false; // "'12a' is not a valid integer value"
        QTest::newRow("fraction") << "1.5"
                                  << "Notes" << false;
        QTest::newRow("empty") << ""
                               << "Notes" << false;
        // This is 2 to the power of 32, a proper number that no 32-bit integer can hold; it must
        // be refused, not wrapped to 0.
        QTest::newRow("beyond 32 bits") << "4294967296"
                                        << "Notes" << false;
        QTest::newRow("zero") << "0"
                              << "Notes" << false;
        QTest::newRow("negative") << "-5"
                                  << "Notes" << false;
        // The size is valid here, so the refusal can only come from a title that is blank once
        // trimmed.
        QTest::newRow("no title") << "64"
                                  << "  " << false;
    }
    void formatDialogChecks()
    {
        QFETCH(QString, size);
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        TDataStorage formats;
        TFormat original;
        original.Title = QStringLiteral("Old");
        // 77 occurs in no data row, so a value taken from the field cannot be confused with the
        // original one.
        original.DefaultSizeKb = 77;
        TFormatDialog dialog(original, formats);
        dialog.DefaultSize()->setText(size);
        dialog.Title()->setText(title);
        // Check returns the complaint as text, and an empty text means OK may go ahead. It can be
        // asked without closing the dialog.
        QCOMPARE(dialog.Check().isEmpty(), accepted);
        if (accepted) {
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // The stored values are trimmed: the entry " 64 " must arrive as the number 64.
            QCOMPARE(dialog.Values().DefaultSizeKb, size.trimmed().toInt());
            QCOMPARE(dialog.Values().Title, title.trimmed());
        } else {
            // accept is not called on this path, so typing and checking alone must leave Values
            // equal to the original.
            QCOMPARE(dialog.Values(), original); // nothing taken over
        }
    }

    void fileExistsAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("rename");
        // These rows leave the rename box unticked and press each button shown in that state; the
        // two rows after the loop tick the box. Cancel is tried in both states.
        for (TExistsChoice c : {TExistsChoice::Yes, TExistsChoice::YesToAll, TExistsChoice::No,
                                TExistsChoice::NoToAll, TExistsChoice::Cancel})
            QTest::addRow("button %d", int(c)) << int(c) << false;
        QTest::newRow("rename, OK") << int(TExistsChoice::Rename) << true;
        QTest::newRow("rename, cancel") << int(TExistsChoice::Cancel) << true;
    }
    void fileExistsAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, rename);
        TFileExistsDialog dialog(QStringLiteral("/tmp/out/report.doc"));
        QVERIFY(dialog.windowTitle().contains(QStringLiteral("[report.doc]")));
        // Shown first because isVisible is false for every child of a hidden window, whatever the
        // dialog has done with its buttons.
        dialog.show();
        dialog.RenameBox()->setChecked(rename);
        // Ticking the box swaps the buttons: the four overwrite answers disappear and Rename takes
        // their place. Cancel is not part of the swap.
        for (TExistsChoice c :
             {TExistsChoice::Yes, TExistsChoice::YesToAll, TExistsChoice::No, TExistsChoice::NoToAll})
            QCOMPARE(dialog.Button(c)->isVisible(), !rename);
        QCOMPARE(dialog.Button(TExistsChoice::Rename)->isVisible(), rename);
        dialog.Button(TExistsChoice(answer))->click();
        // One click must both record the choice and close the dialog.
        QCOMPARE(int(dialog.Choice()), answer);
        QVERIFY(!dialog.isVisible());
    }

    void probableSizeAnswer_data()
    {
        // An empty size means the field is left with its prefilled value.
        QTest::addColumn<QString>("size");
        // The id of the scope button: 0 for this file, 1 for the session, 2 for future sessions
        // too.
        QTest::addColumn<int>("scope");
        QTest::addColumn<bool>("recoverEnabled");
        QTest::newRow("default, session") << "" << 1 << true;
        QTest::newRow("typed, this file") << "300" << 0 << true;
        QTest::newRow("future sessions") << "12" << 2 << true;
        QTest::newRow("not a number") << "abc" << 1 << false;
    }
    void probableSizeAnswer()
    {
        QFETCH(QString, size);
        QFETCH(int, scope);
        QFETCH(bool, recoverEnabled);
        TFoundFileRecord r{};
        r.Size = -1;
        r.Cluster = 1234;
        r.SignatureId = 0;
        TBaseElement e(r, 7, nullptr);
        TFormat f;
        f.DefaultSizeKb = 64;
        TProbableSizeDialog dialog(e, f);
        // The field starts with the format's default size and the scope with the session, so
        // pressing Recover at once is a complete answer.
        QCOMPARE(dialog.SizeEdit()->text(), QStringLiteral("64"));
        QCOMPARE(dialog.Scope()->checkedId(), 1);
        if (!size.isEmpty()) {
            dialog.SizeEdit()->clear();
            // Sent as key presses because setText would go past a validator on the field.
            QTest::keyClicks(dialog.SizeEdit(), size);
        }
        dialog.Scope()->button(scope)->setChecked(true);
        dialog.DontAsk()->setChecked(true);
        QCOMPARE(dialog.RecoverButton()->isEnabled(), recoverEnabled);
        // A click on a disabled button does nothing, so there is no answer to examine.
        if (!recoverEnabled)
            return;
        dialog.RecoverButton()->click();
        const TProbableSizeAnswer a = dialog.Answer();
        QCOMPARE(a.action, TProbableSizeAnswer::Recover);
        // The answer carries the text of the field, not a number: 300 typed gives "300", and an
        // untouched field gives "64".
        QCOMPARE(a.sizeKbText, size.isEmpty() ? QStringLiteral("64") : size);
        QCOMPARE(int(a.scope), scope);
        QVERIFY(a.dontAskAgain);
    }

    void probableSizeSkip()
    {
        TFoundFileRecord r{};
        TBaseElement e(r, 1, nullptr);
        // A default format and an empty record are enough here, since skipping needs no size.
        TProbableSizeDialog dialog(e, TFormat());
        dialog.SkipButton()->click();
        QCOMPARE(dialog.Answer().action, TProbableSizeAnswer::SkipFile);
    }

    void recoverDialogFolder()
    {
        TRecoverDialog dialog(QStringLiteral("/tmp/a"), true, false);
        // The folder comes back with a closing slash although it was given without one.
        QCOMPARE(dialog.Folder(), QStringLiteral("/tmp/a/"));
        // Blanks count as no folder, so OK must be disabled.
        dialog.FolderEdit()->setText(QStringLiteral("  "));
        auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
    }

    // Follows one dialog from opening to accept: the requested page, the dependent controls, the
    // limits, and then the settings it was built on. The settings object must outlive the dialog,
    // which writes into it.
    void preferencesTakeEverythingBack()
    {
        TRecoverySettings s;
        TPreferencesDialog dialog(s, TPreferencesDialog::DriveAccessPage);
        QCOMPARE(dialog.Tabs()->currentIndex(), 1);
        QVERIFY(dialog.SplashDelay()->isEnabled());
        // The delay field follows the box at once, without waiting for OK.
        dialog.SplashShow()->setChecked(false);
        QVERIFY(!dialog.SplashDelay()->isEnabled());
        // The limits are set in the controls themselves, so a value outside them cannot be
        // entered.
        QCOMPARE(dialog.Retries()->minimum(), 1);
        QCOMPARE(dialog.Buffer()->maximum(), 10000);
        QCOMPARE(dialog.Threads()->maximum(), 99);
        dialog.Retries()->setValue(5);
        dialog.Threads()->setValue(4);
        // This box is found by its caption. If the caption changes, the loop matches nothing and
        // the setting keeps its value.
        for (QCheckBox *c : dialog.findChildren<QCheckBox *>()) {
            if (c->text() == QStringLiteral("Confirm the file overwrite"))
                c->setChecked(false);
        }
        dialog.accept();
        QVERIFY(!s.GlobalSplashShow);
        QCOMPARE(s.RecoveryRetryCount, 5);
        QCOMPARE(s.RecoveryThreadsCount, 4);
        QVERIFY(!s.ConfirmationsFileOverwrite);
        // Settings the test did not touch must come through accept unchanged, which shows that the
        // dialog loaded them before writing them back.
        QVERIFY(s.ConfirmationsShutdown);
        QVERIFY(s.GlobalLanguage.isEmpty());
    }

    void preferencesCancelChangesNothing()
    {
        TRecoverySettings s;
        TPreferencesDialog dialog(s, TPreferencesDialog::CommonPage);
        dialog.Retries()->setValue(3);
        dialog.reject();
        // 10 is what a new settings object holds; the 3 entered above must be lost with reject.
        QCOMPARE(s.RecoveryRetryCount, 10);
    }

    void fileStatus_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        // Both bits are set, and the deleted state wins over the note about deleted contents.
        QTest::newRow("deleted") << int(FOUND_FLAG_DELETED | FOUND_FLAG_CONTAINS_DELETED) << "Deleted";
        QTest::newRow("live folder with deleted")
            << int(FOUND_FLAG_FOLDER | FOUND_FLAG_CONTAINS_DELETED) << "Live, but contain deleted";
        QTest::newRow("live") << 0 << "Live";
    }
    void fileStatus()
    {
        QFETCH(int, flags);
        QFETCH(QString, text);
        QCOMPARE(TFilePropertiesDialog::StatusText(uint16_t(flags)), text);
    }

    void missingRight_data()
    {
        // Octal permission bits. 0660 lets the group read and 0600 does not, and the advice has to
        // differ accordingly.
        QTest::addColumn<unsigned>("mode");
        QTest::addColumn<QString>("says");
        QTest::newRow("group may read") << 0660u << "Members of the group \"disk\" can read it";
        QTest::newRow("owner only") << 0600u << "only its owner may read it";
    }
    void missingRight()
    {
        QFETCH(unsigned, mode);
        QFETCH(QString, says);
        // 060000 is the file type of a block device, as stat reports it together with the
        // permissions.
        const QString text = MissingReadRightText(QStringLiteral("/dev/sdz1"), QStringLiteral("root"),
                                                  QStringLiteral("disk"), 060000 | mode);
        QVERIFY2(text.contains(says), qPrintable(text));
        // The mode is printed as three octal digits without the type bits: 060660 must appear as
        // 660.
        QVERIFY(text.contains(
            QStringLiteral("/dev/sdz1 (owner root, group disk, mode %1)").arg(mode, 3, 8, QLatin1Char('0'))));
        // The running test program can read its own file, so there is nothing to report and the
        // text is empty.
        QVERIFY(MissingReadRight(QCoreApplication::applicationFilePath()).isEmpty());
    }

    void helpTopicsExist_data()
    {
        QTest::addColumn<QString>("topic");
        for (const char *t :
             {"contents.html", "quickstart.html", "drives.html", "types.html", "mode.html", "autopilot.html",
              "scan.html", "results.html", "finish.html", "params.html", "params.driveaccess.html"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void helpTopicsExist()
    {
        QFETCH(QString, topic);
        // HelpTopicFile gives an empty name for a topic it cannot find, so each row proves that
        // its page is there.
        QVERIFY2(!HelpTopicFile(topic).isEmpty(), qPrintable(topic));
    }

    // Every dialog builds and lays out; with BH_SCREENSHOT_DIR set they are saved for a look.
    void dialogsLook()
    {
        TRecoverySettings s;
        // The number is the page to open, as DriveAccessPage is in the test above.
        for (int page = 0; page < 4; ++page) {
            TPreferencesDialog d(s, page);
            d.show();
            Shot(&d, QStringLiteral("dialog-preferences-%1").arg(page));
        }
        TDataStorage formats;
        // Fills the list, which must not be empty when front is called. It is declared before the
        // dialogs and the element that refer to it, and so outlives them.
        formats.AddBuiltIns(true);
        TFormatDialog f(*formats.Formats.front(), formats);
        f.show();
        for (int tab = 0; tab < 3; ++tab) {
            f.Tabs()->setCurrentIndex(tab);
            Shot(&f, QStringLiteral("dialog-format-%1").arg(tab));
        }
        TFoundFileRecord r{};
        r.Size = -1;
        r.Cluster = 1234;
        r.SignatureId = uint16_t(formats.Formats.front()->SignatureId);
        TBaseElement e(r, 7, &formats);
        TProbableSizeDialog size(e, *formats.Formats.front());
        size.show();
        Shot(&size, QStringLiteral("dialog-probable-size"));
        TLanguageDialog language;
        language.show();
        Shot(&language, QStringLiteral("dialog-language"));
        TQuickStartDialog quick;
        quick.show();
        Shot(&quick, QStringLiteral("dialog-quickstart"));
        TAboutDialog about;
        about.show();
        Shot(&about, QStringLiteral("dialog-about"));
        // Found by object name. The table must list the library in exactly one row, with something
        // in its second column.
        auto *libraries = about.findChild<QTreeWidget *>(QStringLiteral("librariesTable"));
        QVERIFY(libraries);
        QCOMPARE(libraries->findItems(QStringLiteral("The Sleuth Kit"), Qt::MatchExactly).size(), 1);
        QVERIFY(!libraries->findItems(QStringLiteral("The Sleuth Kit"), Qt::MatchExactly)
                     .first()
                     ->text(1)
                     .isEmpty());
        TSplashWindow splash(1);
        splash.show();
        // Called before the picture is taken, so that the saved image includes the device line.
        splash.Examining(QStringLiteral("/dev/sdb1"));
        Shot(&splash, QStringLiteral("splash"));
        // Opening the windows that came later must not have closed this one.
        QVERIFY(size.isVisible());
    }

    void previewText_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QByteArray("hello\nworld\n") << "hello\nworld\n";
        // The length is given because the data contains zero bytes, at which a plain string would
        // end.
        QTest::newRow("binary as hex") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
                                       << QStringLiteral("00000000  89 50 4E 47 0D 0A 1A 0A 00 00")
                                              + QString(20, u' ') + QStringLiteral(".PNG......\n");
        QTest::newRow("nothing") << QByteArray() << "";
    }
    void previewText()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, shown);
        QCOMPARE(TPreviewPane::ContentText(head), shown);
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
