// The Preferences dialog over a real store, offscreen: each page's mapping as a round trip
// through the store, OK without changes leaving the store's export as it was, Cancel, range
// limits and refusals, the autostart entry, the language switch of open windows, the test
// e-mail on a worker, and the main window's commands that open the dialog.
#include "backup/alerts/MailTestRunner.h"
#include "backup/config/Constants.h"
#include "backup/config/RegistryScript.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/shell/BackupStartup.h"
#include "backup/shell/ProgramShell.h"
#include "backup/shell/ShellUi.h"
#include "backup/shell/gui/LogPanel.h"
#include "backup/shell/gui/MainActions.h"
#include "backup/shell/gui/MainWindow.h"
#include "backup/shell/prefs/gui/AdvancedPrefsPage.h"
#include "backup/shell/prefs/gui/AlertSetEditor.h"
#include "backup/shell/prefs/gui/AlertsPrefsPage.h"
#include "backup/shell/prefs/gui/ColourButton.h"
#include "backup/shell/prefs/gui/EmailPrefsPage.h"
#include "backup/shell/prefs/gui/LanguagePrefsPage.h"
#include "backup/shell/prefs/gui/LogDisplayPrefsPage.h"
#include "backup/shell/prefs/gui/LogPrefsPage.h"
#include "backup/shell/prefs/gui/PasswordPrefsPage.h"
#include "backup/shell/prefs/gui/PreferencesForm.h"
#include "backup/shell/prefs/gui/StartupPrefsPage.h"
#include "backup/shell/prefs/gui/TaskDefaultsPrefsPage.h"
#include "backup/tasks/MainData.h"
#include "common/Language.h"
#include "common/gui/TranslateForm.h"
#include "platform/Autostart.h"
#include "platform/PasswordProtection.h"
#include "platform/RegistryStore.h"
#include "tests/backup/alerts/SmtpPeer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Finds a descendant by object name and type at any depth. A missing or renamed control ends the
// whole run with its name in the message, so callers can use the result without a null check.
template <typename W>
W *child(QWidget *in, const char *name)
{
    W *w = in->findChild<W *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// One page's change and what the store holds after OK.
struct RoundTrip
{
    // Becomes the test row's name. The start of the text matters too: pageRoundTrip() clears the
    // stored password first for names beginning with "password".
    const char *name;
    const char *page;
    // Edits the controls as a user would. It gets the page that is current after SelectPage().
    std::function<void(QWidget *page)> change;
    // Asked twice after OK: once with settings freshly read from the store, once with the ones in
    // memory.
    std::function<bool(const TSettings &stored)> holds;
};

// The table is built once and shared: pageRoundTrip_data() hands out row numbers and
// pageRoundTrip() looks them up here. A new row is tested without further code.
const QList<RoundTrip> &roundTrips()
{
    static const QList<RoundTrip> rows = {
        {"startup: run minimized", "startupPage",
         [](QWidget *p) { child<QCheckBox>(p, "runMinimized")->setChecked(true); },
         [](const TSettings &s) { return s.StartupRunMinimized.load(); }},
        {"startup: hot key", "startupPage",
         [](QWidget *p) {
             child<QCheckBox>(p, "hotKeyUse")->setChecked(true);
             // The key code is set through the page itself, as there is no plain value control to
             // fill. The cast relies on the row naming startupPage.
             static_cast<TStartupPrefsPage *>(p)->SetHotKeyCode(0xC042); // Ctrl+Alt+B
         },
         [](const TSettings &s) { return s.StartupHotKeyUse.load() && s.StartupHotKey.load() == 0xC042; }},
        {"task defaults: bandwidth in KBits", "taskDefaultsPage",
         [](QWidget *p) {
             child<QCheckBox>(p, "bandwidthUse")->setChecked(true);
             child<QSpinBox>(p, "bandwidthValue")->setValue(512);
             // The unit is stored as text, not as an index: entry 0 has to arrive as KBits, with
             // the number 512 unconverted.
             child<QComboBox>(p, "bandwidthMeasure")->setCurrentIndex(0);
         },
         [](const TSettings &s) {
             return s.BandwidthUse.load() && s.BandwidthValue.load() == 512
                    && s.BandwidthMeasure.get() == "KBits";
         }},
        {"task defaults: cpu and battery", "taskDefaultsPage",
         [](QWidget *p) {
             child<QComboBox>(p, "cpuPerformance")->setCurrentIndex(5);
             // The battery mode is stored as a letter, so the third entry must come back as "A",
             // while the CPU value above is stored as the index itself.
             child<QComboBox>(p, "powerBatteryMode")->setCurrentIndex(2);
         },
         [](const TSettings &s) { return s.CpuPerformance.load() == 5 && s.PowerBatteryMode.get() == "A"; }},
        {"task defaults: programs", "taskDefaultsPage",
         [](QWidget *p) {
             child<QCheckBox>(p, "afterUse")->setChecked(true);
             child<QLineEdit>(p, "afterProgram")->setText(QStringLiteral("/usr/bin/sync"));
         },
         [](const TSettings &s) {
             return s.RunAfter.load() && s.RunAfterProgramName.get() == "/usr/bin/sync";
         }},
        {"password: first password", "passwordPage",
         [](QWidget *p) {
             // The current password field is left alone, because pageRoundTrip() has emptied the
             // stored password for this row.
             child<QCheckBox>(p, "passwordChange")->setChecked(true);
             child<QLineEdit>(p, "passwordNew")->setText(QStringLiteral("s3cret pw"));
             child<QLineEdit>(p, "passwordConfirm")->setText(QStringLiteral("s3cret pw"));
             child<QLineEdit>(p, "passwordReminder")->setText(QStringLiteral("the usual"));
         },
         [](const TSettings &s) {
             return s.Password.get() == "s3cret pw" && s.PasswordReminder.get() == "the usual";
         }},
        {"log: size and kinds", "logPage",
         [](QWidget *p) {
             child<QSpinBox>(p, "logMaxSize")->setValue(4096);
             // Unticking checks that a false value is written as well, not only values being
             // switched on.
             child<QCheckBox>(p, "logFiles")->setChecked(false);
         },
         [](const TSettings &s) { return s.LogMaxSize.load() == 4096 && !s.LogIncludeFiles.load(); }},
        {"log display: colour and grid", "logDisplayPage",
         [](QWidget *p) {
             // Background(4) has to be the button for the errors colour: the row passes only if
             // the value turns up in LogErrorsColorBg.
             static_cast<TLogDisplayPrefsPage *>(p)->Background(4)->SetValue(0x123456);
             child<QCheckBox>(p, "logGrid")->setChecked(true);
             child<QSpinBox>(p, "logFontSize")->setValue(12);
         },
         [](const TSettings &s) {
             return s.LogErrorsColorBg.load() == 0x123456 && s.LogGrid.load() && s.LogFontSize.load() == 12;
         }},
        {"alerts: manual error e-mail", "alertsPage",
         [](QWidget *p) {
             // Editor 1 holds the manual events and editor 0 the scheduled ones. The control names
             // carry both numbers: alertEmailUse1_3 is set 1, event 3, which is stored as the
             // error e-mail, and event 5 is the finish dialog.
             TAlertSetEditor *manual = static_cast<TAlertsPrefsPage *>(p)->Editor(1);
             child<QCheckBox>(manual, "alertEmailUse1_3")->setChecked(true);
             manual->EmailEdit(3)->setText(QStringLiteral("ops@example.net"));
             child<QCheckBox>(manual, "alertDialog1_5")->setChecked(true);
         },
         [](const TSettings &s) {
             // The last condition checks that the same box of the scheduled set stayed off, so a
             // mix-up of the two editors fails the row.
             return s.EventsManual.ErrorEmailUse.load()
                    && s.EventsManual.ErrorEmail.get() == "ops@example.net"
                    && s.EventsManual.FinishDialog.load() && !s.EventsScheduled.ErrorEmailUse.load();
         }},
        {"e-mail: server account", "emailPage",
         [](QWidget *p) {
             child<QLineEdit>(p, "smtpServer")->setText(QStringLiteral("mail.example.net"));
             child<QSpinBox>(p, "smtpPort")->setValue(465);
             child<QCheckBox>(p, "smtpAuth")->setChecked(true);
             child<QLineEdit>(p, "smtpUser")->setText(QStringLiteral("mailer"));
             child<QLineEdit>(p, "smtpPassword")->setText(QStringLiteral("mail pw"));
         },
         [](const TSettings &s) {
             return s.EmailSmtpServer.get() == "mail.example.net" && s.EmailSmtpServerPort.load() == 465
                    && s.EmailSmtpServerAuthUse.load() && s.EmailSmtpServerAuthPassword.get() == "mail pw";
         }},
        {"advanced: pause and queue", "advancedPage",
         [](QWidget *p) {
             child<QCheckBox>(p, "disallowSimultaneous")->setChecked(true);
             child<QSpinBox>(p, "schedulePauseMin")->setValue(12);
         },
         [](const TSettings &s) {
             return s.DisallowSimultaneousBackup.load() && s.SchedulePauseMin.load() == 12;
         }},
    };
    return rows;
}

} // namespace

// Each test changes controls of a real dialog, calls OnOk() or reject(), and then compares three
// things: the dialog's result, the settings in memory and what the store holds. The store file,
// the language folder and the global settings are shared by all tests. init() therefore resets the
// settings before each one, and a test that changes other shared state, such as the program path
// or a language file, puts it back itself.
class TestPreferencesForm : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // A second way into the file that the program code opens through the default path, used for
    // exports. It is created in initTestCase(), after m_dir has given the path.
    std::unique_ptr<platform::RegistryStore> m_store;

    // Gives the program's whole branch as script text, so comparing two exports also notices
    // changes to values that no test names. A failed export yields its error text instead.
    QByteArray exportBranch()
    {
        QByteArray script;
        QString error;
        if (!ExportRegistryScript(*m_store, QLatin1String(RegRootName), QLatin1String(RegBranchPath), &script,
                                  &error))
            return "export failed: " + error.toUtf8();
        return script;
    }

    // The settings as the store holds them now.
    static void readBack(TSettings &into)
    {
        TSafeRegistry reg;
        into.Load(reg);
    }

    // Clicks OK in whatever message box comes up next, keeping its text.
    QString m_lastBox;
    // Call this before the code that opens the box: that call blocks until the box closes, and the
    // timer fires from the box's own event loop. One call answers one box, then the timer deletes
    // itself.
    void answerBoxes()
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            // With no modal window, or with one that isn't a message box, the cast gives null and
            // the tick does nothing, so the timer simply tries again 20 ms later.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                m_lastBox = box->text();
                box->accept();
                timer->deleteLater();
            }
        });
        timer->start(20);
    }

private slots:
    void initTestCase()
    {
        // Both folders are redirected before any service is installed, so settings, state and the
        // autostart entry stay out of the user's own folders.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state")).toUtf8());
        const QString path = m_dir.filePath(QStringLiteral("registry.db"));
        // Settings are saved through the default path and exportBranch() reads through m_store, so
        // both must name the same file.
        platform::RegistryStore::setDefaultPath(path);
        m_store = std::make_unique<platform::RegistryStore>(path);
        InstallBackupServices();
        SetLanguageFolder(m_dir.filePath(QStringLiteral("lang")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("lang")));
    }

    void init()
    {
        // Every test starts from the defaults, saved, with a few values away from them.
        Settings().ResetToDefaults();
        Settings().EmailSmtpServer = QStringLiteral("smtp.example.net");
        Settings().EmailSmtpServerAuthPassword = QStringLiteral("old mail pw");
        Settings().Password = QStringLiteral("old task pw");
        QVERIFY(SaveSettings());
        // Loads back what was just saved, so each test begins with memory and store in agreement.
        LoadSettings();
        ReleaseLanguageFile();
    }

    // Guards against pages that write back what their controls show. A pause of 5000 is above the
    // spin box's limit of 1440, and the font doesn't exist, so neither control can show its value;
    // it survives only if an untouched control leaves its setting alone.
    void okWithoutChangesKeepsTheStore()
    {
        // A value outside a control's range must survive too.
        Settings().SchedulePauseMin = 5000;
        Settings().LogFontName = QStringLiteral("No Such Font Family");
        Settings().DialEntry = QString();
        QVERIFY(SaveSettings());
        const QByteArray before = exportBranch();
        // Makes sure the export worked and includes the odd value. Otherwise the comparison below
        // could pass without proving anything.
        QVERIFY(before.contains("SchedulePauseMin"));
        TPreferencesForm form;
        for (TPrefsPage *page : form.Pages())
            form.SelectPage(page->objectName()); // every page shown once
        form.OnOk();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(exportBranch(), before);
        QCOMPARE(Settings().SchedulePauseMin.load(), 5000);
    }

    void pageRoundTrip_data()
    {
        // The column holds just the row number, because a RoundTrip with its functions isn't a
        // type that QFETCH can carry.
        QTest::addColumn<int>("row");
        for (int i = 0; i < roundTrips().size(); ++i)
            QTest::newRow(roundTrips().at(i).name) << i;
    }

    void pageRoundTrip()
    {
        QFETCH(int, row);
        const RoundTrip &r = roundTrips().at(row);
        // init() stored a task password, and with one in place the page asks for it before taking
        // a new one. Clearing it makes this a first password.
        if (QByteArray(r.name).startsWith("password")) {
            Settings().Password = QString();
            QVERIFY(SaveSettings());
        }
        TPreferencesForm form;
        form.SelectPage(QLatin1String(r.page));
        // Confirms that the page was found before r.change() casts it or looks for its controls.
        QCOMPARE(form.CurrentPage()->objectName(), QLatin1String(r.page));
        r.change(form.CurrentPage());
        form.OnOk();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // A fresh object is filled from the store, so a value that OK changed in memory but didn't
        // save fails the first check, and one saved but not applied fails the second.
        TSettings stored;
        readBack(stored);
        QVERIFY(r.holds(stored));
        QVERIFY(r.holds(Settings()));
        // Passwords reach the store only protected.
        const QByteArray script = exportBranch();
        // This runs for every row. The mail password set in init() ends with the same text as the
        // one typed in the server row, so one search covers both.
        QVERIFY(!script.contains("mail pw"));
        QVERIFY(!script.contains("s3cret"));
    }

    // Edits three pages before cancelling, so a page that applied a change at once would show up
    // in the export or in memory. The form is destroyed before the comparison, which covers its
    // destructor too.
    void cancelChangesNothing()
    {
        const QByteArray before = exportBranch();
        {
            TPreferencesForm form;
            child<QCheckBox>(form.Page<TStartupPrefsPage>(), "runMinimized")->setChecked(true);
            child<QLineEdit>(form.Page<TEmailPrefsPage>(), "smtpServer")
                ->setText(QStringLiteral("other.example"));
            form.Page<TLanguagePrefsPage>()->List()->setCurrentRow(0);
            form.reject();
        }
        QCOMPARE(exportBranch(), before);
        QVERIFY(!Settings().StartupRunMinimized.load());
        QCOMPARE(Settings().EmailSmtpServer.get(), QStringLiteral("smtp.example.net"));
    }

    // The limits are written out here and not read from the controls, so changing a range in a
    // page fails the test until this table agrees.
    void rangesOfControls_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("SMTP port") << "emailPage"
                                   << "smtpPort" << 1 << 65535;
        QTest::newRow("bandwidth at least 1") << "taskDefaultsPage"
                                              << "bandwidthValue" << 1 << 1000000;
        QTest::newRow("start-up pause") << "advancedPage"
                                        << "schedulePauseMin" << 1 << 1440;
        QTest::newRow("log font size") << "logDisplayPage"
                                       << "logFontSize" << 6 << 72;
        QTest::newRow("log size, 0 empties at start") << "logPage"
                                                      << "logMaxSize" << 0 << 2000000000;
    }

    void rangesOfControls()
    {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        TPreferencesForm form;
        form.SelectPage(page);
        auto *spin = child<QSpinBox>(form.CurrentPage(), control.toLatin1().constData());
        // One below the minimum has to be pulled up to it: 0 becomes 1 for the port, -1 becomes 0
        // for the log size.
        spin->setValue(minimum - 1);
        QCOMPARE(spin->value(), minimum);
        // The highest allowed value itself must be accepted unchanged.
        spin->setValue(maximum);
        QCOMPARE(spin->value(), maximum);
        // Typed text outside the range is not taken either.
        spin->clear();
        // Types one more than the maximum, key by key. For the port that is 65536: the last digit
        // is refused and 6553 remains, which is why the check is for at most the maximum and not
        // for equality. The sum is made in 64 bits so that it can't overflow an int.
        QTest::keyClicks(spin, QString::number(qint64(maximum) + 1));
        QVERIFY(spin->value() <= maximum);
    }

    void refusalsKeepTheDialogOpen_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("wrong current password") << 0;
        QTest::newRow("passwords differ") << 1;
        QTest::newRow("missing temporary folder") << 2;
    }

    // Each case makes one page invalid, leaves it for another page and presses OK. The dialog must
    // explain itself in a message box, return to the page at fault and store nothing.
    void refusalsKeepTheDialogOpen()
    {
        QFETCH(int, which);
        const QByteArray before = exportBranch();
        TPreferencesForm form;
        QString expectedPage;
        // Each password case has one mistake only. In case 0 the current password is wrong and the
        // new ones match; in case 1 the current one is right and the new ones differ only in the
        // case of the last letter, so the comparison has to be case-sensitive.
        if (which < 2) {
            auto *p = form.Page<TPasswordPrefsPage>();
            child<QCheckBox>(p, "passwordChange")->setChecked(true);
            child<QLineEdit>(p, "passwordCurrent")
                ->setText(which == 0 ? QStringLiteral("guess") : QStringLiteral("old task pw"));
            child<QLineEdit>(p, "passwordNew")->setText(QStringLiteral("new pw"));
            child<QLineEdit>(p, "passwordConfirm")
                ->setText(which == 0 ? QStringLiteral("new pw") : QStringLiteral("new pW"));
            expectedPage = QStringLiteral("passwordPage");
        } else {
            auto *p = form.Page<TAdvancedPrefsPage>();
            child<QRadioButton>(p, "tempDirCustomUse")->setChecked(true);
            // Even the parent folders are missing, so the path can't exist.
            child<QLineEdit>(p, "tempDirCustom")->setText(m_dir.filePath(QStringLiteral("no/such/folder")));
            expectedPage = QStringLiteral("advancedPage");
        }
        // Moves to a page without mistakes. Without this step the check of the current page would
        // pass even if OnOk() never switched back.
        form.SelectPage(QStringLiteral("startupPage"));
        m_lastBox.clear();
        // Must be started before OnOk(), which doesn't return until its box is answered.
        answerBoxes();
        form.OnOk();
        QVERIFY(!m_lastBox.isEmpty());
        // Rejected is 0, which is also the result of a QDialog that nobody has closed, so this
        // only rules out acceptance.
        QCOMPARE(form.result(), int(QDialog::Rejected)); // still open, nothing accepted
        QCOMPARE(form.CurrentPage()->objectName(), expectedPage);
        QCOMPARE(exportBranch(), before);
        // The export covers the store; this checks that the refused password didn't reach memory
        // either.
        QCOMPARE(Settings().Password.get(), QStringLiteral("old task pw"));
    }

    // Removing a password needs the current one, then empty new fields. The change box must be
    // ticked, as empty fields alone don't ask for a removal.
    void passwordChangeWithTheCurrentOne()
    {
        TPreferencesForm form;
        auto *p = form.Page<TPasswordPrefsPage>();
        // The stored password is never shown.
        for (QLineEdit *e : p->findChildren<QLineEdit *>())
            QVERIFY(!e->text().contains(QLatin1String("old task pw")));
        child<QCheckBox>(p, "passwordChange")->setChecked(true);
        child<QLineEdit>(p, "passwordCurrent")->setText(QStringLiteral("old task pw"));
        // Both new fields empty: the protection is removed.
        form.OnOk();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        TSettings stored;
        readBack(stored);
        QCOMPARE(stored.Password.get(), QString());
    }

    // Goes through both directions with a new dialog each time. The second dialog has to find the
    // box ticked, so the state must come from what the first one left behind and not from the
    // form.
    void autostartEntryFollowsTheBox()
    {
        // A fixed path gives the Exec line checked below a known value, wherever the test program
        // itself lies.
        TStartupPrefsPage::SetProgramPath(QStringLiteral("/opt/brackenhold/bin/brackenhold"));
        // Starts without an entry, as the first dialog must show the box unticked.
        QVERIFY(platform::RemoveRunValue());
        {
            TPreferencesForm form;
            QVERIFY(!form.Page<TStartupPrefsPage>()->RunAtLogin()->isChecked());
            form.Page<TStartupPrefsPage>()->RunAtLogin()->setChecked(true);
            form.OnOk();
        }
        QFile entry(platform::AutostartEntryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        // The entry has to carry the /SYSTEMSTARTUP argument after the program path. On failure
        // the whole file is printed.
        QVERIFY2(text.contains("Exec=/opt/brackenhold/bin/brackenhold /SYSTEMSTARTUP"), text.constData());
        entry.close();
        {
            TPreferencesForm form;
            QVERIFY(form.Page<TStartupPrefsPage>()->RunAtLogin()->isChecked());
            form.Page<TStartupPrefsPage>()->RunAtLogin()->setChecked(false);
            form.OnOk();
        }
        QVERIFY(!QFile::exists(platform::AutostartEntryPath()));
        // The path is static and would outlive this test, so it is emptied again.
        TStartupPrefsPage::SetProgramPath(QString());
    }

    // Switches to Dutch and back while a translated window is open. The way back is the harder
    // half: the English texts are in no file, so they must have been kept from before the first
    // translation.
    void languageSwitchRetranslatesOpenWindows()
    {
        // The file is named dutch.LNG, but the setting is expected as Dutch.lng and the list entry
        // as Dutch. Finding it again must therefore ignore case, even on a file system that
        // doesn't.
        QFile dutch(m_dir.filePath(QStringLiteral("lang/dutch.LNG")));
        QVERIFY(dutch.open(QIODevice::WriteOnly));
        // The section is the window's object name and each key names a control and its property.
        // Items[1] is the second entry of the list, as counting starts at 0.
        dutch.write("[Misc]\nstrError=Fout\n"
                    "[SampleForm]\nSampleForm.Caption=Voorbeeld\nSampleForm.goButton.Caption=Start nu\n"
                    "SampleForm.kindList.Items[1]=Twee\n");
        dutch.close();
        // An open window, translated (into English) when it was made.
        QWidget sample;
        // The object names, not the texts, tie these widgets to the keys in the file.
        sample.setObjectName(QStringLiteral("SampleForm"));
        sample.setWindowTitle(QStringLiteral("Sample"));
        auto *go = new QPushButton(QStringLiteral("Go now"), &sample);
        go->setObjectName(QStringLiteral("goButton"));
        auto *kinds = new QComboBox(&sample);
        kinds->setObjectName(QStringLiteral("kindList"));
        kinds->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        TranslateForm(&sample);
        sample.show();

        {
            TPreferencesForm form;
            QListWidget *list = form.Page<TLanguagePrefsPage>()->List();
            // English is always row 0 and needs no file; the one file in the folder makes row 1.
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->item(1)->text(), QStringLiteral("Dutch"));
            QCOMPARE(list->currentRow(), 0);
            list->setCurrentRow(1);
            form.OnOk();
        }
        QCOMPARE(Settings().Language.get(), QStringLiteral("Dutch.lng"));
        QCOMPARE(go->text(), QStringLiteral("Start nu"));
        QCOMPARE(kinds->itemText(1), QStringLiteral("Twee"));
        QCOMPARE(sample.windowTitle(), QStringLiteral("Voorbeeld"));
        // LangStr() takes the English text first and the key second. It gives the file's text
        // while Dutch is in use and the first argument after the switch back.
        QCOMPARE(LangStr(QStringLiteral("Error"), QStringLiteral("strError")), QStringLiteral("Fout"));
        TSettings stored;
        readBack(stored);
        QCOMPARE(stored.Language.get(), QStringLiteral("Dutch.lng"));

        // Back to English: the same window shows its English texts again.
        {
            TPreferencesForm form;
            QListWidget *list = form.Page<TLanguagePrefsPage>()->List();
            QCOMPARE(list->currentRow(), 1);
            list->setCurrentRow(0);
            form.OnOk();
        }
        // English is stored as an empty name, which is also why row 0 was current in the first
        // dialog.
        QCOMPARE(Settings().Language.get(), QString());
        QCOMPARE(go->text(), QStringLiteral("Go now"));
        QCOMPARE(kinds->itemText(1), QStringLiteral("Two"));
        QCOMPARE(sample.windowTitle(), QStringLiteral("Sample"));
        QCOMPARE(LangStr(QStringLiteral("Error"), QStringLiteral("strError")), QStringLiteral("Error"));
        // Leaves the language folder empty for the tests that follow.
        QFile::remove(dutch.fileName());
    }

    // Uses a local mail server and never presses OK. The saved settings still name another server,
    // so the message can only arrive if the test takes the values typed into the page.
    void testEmailRunsOnAWorker()
    {
        SmtpPeer peer;
        QVERIFY(peer.Start());
        TPreferencesForm form;
        auto *p = form.Page<TEmailPrefsPage>();
        child<QLineEdit>(p, "smtpServer")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(p, "smtpPort")->setValue(peer.Port());
        child<QLineEdit>(p, "emailTo")->setText(QStringLiteral("me@example.net"));
        child<QLineEdit>(p, "emailFrom")->setText(QStringLiteral("bh@example.net"));
        // The spy is attached before the click so that the signal can't be missed.
        QSignalSpy done(p->Runner(), &TMailTestRunner::finished);
        p->TestButton()->click();
        // The click returns at once: the message is on its way, the button waits for it.
        QVERIFY(p->Runner()->Busy());
        QVERIFY(!p->TestButton()->isEnabled());
        QVERIFY(p->TestResult()->text().contains(QLatin1String("Sending")));
        // Runs the event loop until the worker reports back, for at most 60 seconds. The button is
        // enabled again only after that.
        QVERIFY(done.wait(60000));
        QVERIFY(p->TestButton()->isEnabled());
        QVERIFY2(done.first().first().value<TTestMailResult>().Sent, qPrintable(p->TestResult()->text()));
        QCOMPARE(peer.Messages().size(), 1);

        // A server that is not there: the reason, in words.
        child<QSpinBox>(p, "smtpPort")->setValue(1);
        p->TestButton()->click();
        QVERIFY(done.wait(60000));
        // The spy still holds the first run's signal, so the second result is the last one.
        QVERIFY(!done.last().first().value<TTestMailResult>().Sent);
        // The text must be longer than the bare failure message, which means that a reason was
        // added.
        QVERIFY2(p->TestResult()->text().size() > QStringLiteral("Email can't be sent!").size(),
                 qPrintable(p->TestResult()->text()));
    }

    // The counterpart to the test above: here the server comes from Settings(), set in memory
    // before the form is made and not saved, while the recipient comes from the editor's field,
    // before any OK.
    void eventTestEmailUsesTheSettingsInForce()
    {
        SmtpPeer peer;
        QVERIFY(peer.Start());
        Settings().EmailSmtpServer = QStringLiteral("127.0.0.1");
        Settings().EmailSmtpServerPort = peer.Port();
        Settings().EmailSmtpServerAuthUse = false;
        Settings().EmailFrom = QStringLiteral("bh@example.net");
        TPreferencesForm form;
        TAlertSetEditor *scheduled = form.Page<TAlertsPrefsPage>()->Editor(0);
        child<QCheckBox>(scheduled, "alertEmailUse0_3")->setChecked(true);
        scheduled->EmailEdit(3)->setText(QStringLiteral("ops@example.net"));
        // Searches inside the scheduled editor only, so the spy listens to the runner that this
        // editor's button uses.
        QSignalSpy done(scheduled->findChild<TMailTestRunner *>(), &TMailTestRunner::finished);
        scheduled->TestButton(3)->click();
        QVERIFY(done.wait(60000));
        QVERIFY2(done.first().first().value<TTestMailResult>().Sent,
                 qPrintable(scheduled->TestResult()->text()));
        QCOMPARE(peer.Messages().size(), 1);
        // The message has to go to the address typed for event 3, which no saved setting contains.
        QVERIFY(peer.Envelope(1).contains("ops@example.net"));
        form.reject();
    }

    // Opening the dialog blocks the test until it closes, so a timer does the user's part from
    // inside the dialog's event loop. The two local variables carry the orders in and the page
    // name out.
    void mainWindowCommandsOpenTheDialog()
    {
        TMainData data;
        TShellUi ui;
        TProgramShell shell(data, ui);
        TMainWindow win(data, shell, ui);
        QString pageSeen;
        bool changeLogGrid = false;
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [&pageSeen, &changeLogGrid] {
            // Ticks with no dialog open, or with another window on top, are ignored.
            auto *form = qobject_cast<TPreferencesForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            pageSeen = form->CurrentPage()->objectName();
            // The first round only looks and cancels; the second ticks the grid box and accepts.
            // The box is sought on the current page, so the second round needs the dialog to open
            // on the log display page.
            if (changeLogGrid) {
                child<QCheckBox>(form->CurrentPage(), "logGrid")->setChecked(true);
                form->OnOk();
            } else {
                form->reject();
            }
        });
        timer->start(20);
        // Options > Preferences opens it.
        win.Actions()->preferences->trigger();
        // A name can only have been recorded if the command really opened the dialog.
        QVERIFY(!pageSeen.isEmpty());
        // Opened on the log display page, OK applies at once.
        QVERIFY(!Settings().LogGrid.load());
        // Must be set before EditPreferences(), which returns only after the timer has closed the
        // dialog.
        changeLogGrid = true;
        win.EditPreferences(QStringLiteral("logDisplayPage"));
        QCOMPARE(pageSeen, QStringLiteral("logDisplayPage"));
        QVERIFY(Settings().LogGrid.load());
        TSettings stored;
        readBack(stored);
        QVERIFY(stored.LogGrid.load());
        // The timer belongs to the test object but its handler refers to local variables, so it
        // has to go before they do.
        delete timer;
    }
};

// Supplies main() with an application object, which the widgets need. The include after it brings
// in the meta-object code for the class declared in this source file.
QTEST_MAIN(TestPreferencesForm)
#include "tst_preferencesform.moc"
