// The archiver and encryptor list editors over a real store: restore defaults and an edit
// round trip through the settings' save and load, the edit dialog's checks and live preview,
// and "Test" running real programs (7z, openssl) on a sample file.
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/shell/BackupStartup.h"
#include "backup/shell/tools/gui/ArchiversDialog.h"
#include "backup/shell/tools/gui/CompressorListEditor.h"
#include "backup/shell/tools/gui/DefinitionEditDialog.h"
#include "backup/shell/tools/gui/EncryptorListEditor.h"
#include "platform/RegistryStore.h"
#include "tests/backup/shell/taskprop/ModalDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// Drives the list editors and their modal edit dialog the way a user would, then checks which rows
// reach the settings store. The slots share one store in a temporary folder and run in declaration
// order, so a later test starts from the lists an earlier one saved. An edit travels from the
// dialog into the editor's rows, from there into the program's lists on Save or OK, and then
// through saveAndReload, so that the checks see stored rows and not memory. Code acting on a modal
// dialog runs inside a ModalDriver callback, which has to be in place before the call that opens
// the dialog.
class TestDefinitionListEditors : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The lists as the store holds them: saved, then read back into the program's lists.
    static void saveAndReload()
    {
        // A failing QVERIFY2 returns from this helper only: the test is marked as failed, the
        // lists stay as they were, and the caller carries on.
        QString error;
        QVERIFY2(SaveSettings(&error), qPrintable(error));
        // Emptying both lists first means that rows found after LoadSettings were put there by the
        // load. Without it, rows still in memory could hide a failed write.
        settings::ExternalCompressors().Clear();
        settings::ExternalEncryptors().Clear();
        LoadSettings();
    }
    static QStringList compressorNames()
    {
        QStringList n;
        for (int i = 0; i < settings::ExternalCompressors().Count(); ++i)
            n << settings::ExternalCompressors().Item(i).Commands.Name;
        return n;
    }
    // Gives the first top-level row whose first column equals the name, case included, or -1 when
    // there is none.
    static int rowOf(TDefinitionListEditor &editor, const QString &name)
    {
        const auto items = editor.List()->findItems(name, Qt::MatchExactly, 0);
        return items.isEmpty() ? -1 : editor.List()->indexOfTopLevelItem(items.first());
    }
    // Opens the edit dialog of `name` and hands it to `handler`, which closes it.
    // Message boxes it shows meanwhile are answered OK and listed in `boxes`.
    static void editRow(TDefinitionListEditor &editor, const QString &name,
                        const std::function<void(TDefinitionEditDialog *)> &handler,
                        QList<ModalDriver::Box> *boxes = nullptr)
    {
        editor.SetCurrentRow(rowOf(editor, name));
        // Proves that the dialog really opened. If it did not, the handler's own checks would
        // never run and the test could pass without testing anything.
        bool seen = false;
        ModalDriver driver([&](QWidget *top) {
            if (auto *d = qobject_cast<TDefinitionEditDialog *>(top)) {
                seen = true;
                handler(d);
            } else if (auto *box = qobject_cast<QMessageBox *>(top)) {
                // A box raised by the handler, for example by accept() on a refused name, arrives
                // here while handler(d) is still on the stack. It has to be answered here, or that
                // call would not return.
                ModalDriver::Click(box, QMessageBox::Ok);
            }
        });
        editor.EditRow();
        QVERIFY(seen);
        if (boxes)
            *boxes = driver.Boxes;
    }
    // Relies on each line edit carrying its command field's name as object name. The result is
    // null for an unknown name and callers use it directly, so the spelling must match exactly.
    static QLineEdit *field(TDefinitionEditDialog *d, const char *name)
    {
        return d->findChild<QLineEdit *>(QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        // Must come before the services and the settings load, so that both work on the temporary
        // store and not on the user's own.
        platform::RegistryStore::setDefaultPath(m_dir.filePath(QStringLiteral("registry.db")));
        InstallBackupServices();
        LoadSettings();
    }

    // On a store that never held the list, an added archiver joins the built-in ones: they
    // are all in the store afterwards, not only the new row.
    void addedArchiverKeepsTheBuiltIns()
    {
        TCompressorListEditor editor;
        // Holds only while nothing has changed the list yet, so this test has to stay ahead of
        // those that add, delete or edit rows.
        QCOMPARE(editor.List()->topLevelItemCount(), BuiltInCompressors().size());
        ModalDriver driver([](QWidget *top) {
            if (auto *d = qobject_cast<TDefinitionEditDialog *>(top)) {
                field(d, "Name")->setText(QStringLiteral("Mine7z"));
                // Nothing formats these strings, so both percent signs are literal text and the
                // field receives %%A just as written.
                field(d, "AddFiles")->setText(QStringLiteral("7z a %%A %%F"));
                field(d, "AddFilesAndFolders")->setText(QStringLiteral("7z a %%A @%%L"));
                field(d, "ArchiveExtension")->setText(QStringLiteral("7z"));
                d->accept();
            }
        });
        editor.findChild<QPushButton *>(QStringLiteral("AddButton"))->click();
        QCOMPARE(editor.List()->topLevelItemCount(), BuiltInCompressors().size() + 1);
        // Save passes the rows to the program's list; the store sees them only with saveAndReload.
        QVERIFY(editor.Save());
        saveAndReload();
        QCOMPARE(settings::ExternalCompressors().Count(), BuiltInCompressors().size() + 1);
        QVERIFY(compressorNames().contains(QStringLiteral("Mine7z")));
        QVERIFY(compressorNames().contains(QStringLiteral("7-Zip")));
        // The encryptors were not edited here, but saveAndReload emptied them too, so the full
        // count shows that the reload fills that list again.
        QCOMPARE(settings::ExternalEncryptors().Count(), BuiltInEncryptors().size());
    }

    // Sets up three departures from the defaults: a built-in row missing, a foreign row added and
    // a built-in row changed. Restoring has to undo each of them, and also drop the row left by
    // the previous test.
    void restoreDefaultsRoundTripsThroughTheStore()
    {
        settings::ExternalCompressors().Delete(QStringLiteral("GZip"));
        // The values are matched to the struct's fields by position, and the empty braces hold the
        // places between them. Inserting or reordering a field there means adjusting this list.
        settings::ExternalCompressors().Add({QStringLiteral("Mine"),
                                             {},
                                             {},
                                             {},
                                             {},
                                             QStringLiteral("mine a %%A %%F"),
                                             QStringLiteral("mine a %%A @%%L"),
                                             {},
                                             QStringLiteral("mn"),
                                             {},
                                             {},
                                             {}});
        settings::ExternalEncryptors().Item(0).Commands.Extension = QStringLiteral("changed");
        // The plain assignment above cannot raise this flag, so it is set by hand.
        settings::ExternalEncryptors().Item(0).Modified = true;
        saveAndReload();
        // Makes sure the foreign row was really stored; otherwise its absence at the end would
        // prove nothing.
        QVERIFY(compressorNames().contains(QStringLiteral("Mine")));

        TArchiversDialog dialog;
        QCOMPARE(dialog.Compressors()->List()->topLevelItemCount(), settings::ExternalCompressors().Count());
        ModalDriver driver([](QWidget *top) {
            if (auto *box = qobject_cast<QMessageBox *>(top))
                ModalDriver::Click(box, QMessageBox::Yes);
        });
        // The casts give both pointers one type, which a braced list in a range-based for needs.
        for (TDefinitionListEditor *e : {static_cast<TDefinitionListEditor *>(dialog.Compressors()),
                                         static_cast<TDefinitionListEditor *>(dialog.Encryptors())})
            e->findChild<QPushButton *>(QStringLiteral("DefaultsButton"))->click();
        // One confirmation for each of the two editors.
        QCOMPARE(driver.Boxes.size(), 2);
        // Nothing reaches the program before OK.
        QVERIFY(compressorNames().contains(QStringLiteral("Mine")));
        // The dialog is never executed modally, so accept() is called directly, and result() then
        // tells whether it went through.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        saveAndReload();
        QCOMPARE(settings::ExternalCompressors().Count(), BuiltInCompressors().size());
        // (The store lists a row written again after the others last.)
        for (const TExternalCompressorCommands &c : BuiltInCompressors()) {
            const settings::TCompressorDefinition *found = settings::ExternalCompressors().Find(c.Name);
            // The null check comes first, so a missing row fails with its name as the message
            // instead of being dereferenced.
            QVERIFY2(found && found->Commands == c, qPrintable(c.Name));
        }
        for (const TExternalEncryptorCommands &c : BuiltInEncryptors()) {
            const settings::TEncryptorDefinition *found = settings::ExternalEncryptors().Find(c.Name);
            QVERIFY2(found && found->Commands == c, qPrintable(c.Name));
        }
        // Looks at the key itself, since a key left behind could bring the row back on a later
        // load.
        TSafeRegistry reg;
        QVERIFY(!reg.KeyExists(
            QStringLiteral("\\Software\\Zelvanto\\Brackenhold\\1.0\\External Compressors\\Mine")));
    }

    void editRoundTripsThroughTheStore()
    {
        TCompressorListEditor editor;
        editRow(editor, QStringLiteral("TAR"), [](TDefinitionEditDialog *d) {
            // One input per command field: a field added to the name list without a line edit
            // fails here.
            QCOMPARE(d->findChildren<QLineEdit *>().size(), CompressorCommandFieldNames().size());
            field(d, "ArchiveExtension")->setText(QStringLiteral("tarball"));
            field(d, "Test")->setText(QStringLiteral("tar --force-local -tvf \"%%A\""));
            // The preview follows the fields as they are typed.
            QVERIFY2(d->PreviewText().contains(QStringLiteral("sample.txt.tarball")),
                     qPrintable(d->PreviewText()));
            d->accept();
        });
        // An accepted edit marks the editor as modified, while the refused ones in
        // nameMustBeUniqueAndUsable must not.
        QVERIFY(editor.IsModified());
        QVERIFY(editor.Save());
        saveAndReload();
        // Looked up after the reload, because saveAndReload clears the list and a pointer taken
        // earlier would refer to a removed row.
        const settings::TCompressorDefinition *tar =
            settings::ExternalCompressors().Find(QStringLiteral("TAR"));
        QVERIFY(tar);
        QCOMPARE(tar->Commands.ArchiveExtension, QStringLiteral("tarball"));
        QCOMPARE(tar->Commands.Test, QStringLiteral("tar --force-local -tvf \"%%A\""));
        // An edit replaces its row and adds none. The built-in count fits because the test before
        // this one restored the defaults.
        QCOMPARE(settings::ExternalCompressors().Count(), BuiltInCompressors().size());
    }

    void nameMustBeUniqueAndUsable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Two blanks count as no name.
        QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("Please enter a name.");
        // Tried while editing TAR, so it collides with the GZip row although the case differs.
        QTest::newRow("another row's, other case")
            << QStringLiteral("gzip") << QStringLiteral("already exists");
        // The C++ literal stands for the three characters a\b. A backslash would split the
        // registry key named after the row.
        QTest::newRow("key separator") << QStringLiteral("a\\b") << QStringLiteral("backslash");
        QTest::newRow("the built-in ZIP") << QStringLiteral("BUILTIN") << QStringLiteral("built-in ZIP");
    }

    void nameMustBeUniqueAndUsable()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TCompressorListEditor editor;
        QList<ModalDriver::Box> boxes;
        editRow(
            editor, QStringLiteral("TAR"),
            [&](TDefinitionEditDialog *d) {
                field(d, "Name")->setText(name);
                d->accept(); // refused: a box, and the dialog stays open
                QVERIFY(d->isVisible());
                // Closes the dialog that the refusal left open; without it EditRow would not
                // return.
                d->reject();
            },
            &boxes);
        QCOMPARE(boxes.size(), 1);
        const QString shown = boxes[0].text;
        QVERIFY2(shown.contains(message), qPrintable(shown));
        QVERIFY(!editor.IsModified());
    }

    void testButtonRunsTheDefinition_data()
    {
        QTest::addColumn<bool>("compressor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program"); // replaces the program of the templates when set
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("output");
        QTest::newRow("7-Zip") << true << QStringLiteral("7-Zip") << QString() << true
                               << QStringLiteral("Everything is Ok");
        // A pass that comes with a remark: the outcome is still "Test passed", and the console
        // text carries the limit.
        QTest::newRow("GZip, one file per archive") << true << QStringLiteral("GZip") << QString() << true
                                                    << QStringLiteral("holds one file per archive");
        QTest::newRow("missing program")
            << true << QStringLiteral("7-Zip") << QStringLiteral("no-such-archiver") << false
            << QStringLiteral("Error:");
        QTest::newRow("OpenSSL encryptor") << false << QStringLiteral("AES-256 (OpenSSL)") << QString()
                                           << true << QStringLiteral("Command executed (openssl enc");
    }

    void testButtonRunsTheDefinition()
    {
        QFETCH(bool, compressor);
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(bool, passes);
        QFETCH(QString, output);
        std::unique_ptr<TDefinitionListEditor> editor;
        if (compressor) {
            // Restored before the editor is built, so that it shows the built-in rows whatever
            // earlier tests or data rows left behind.
            settings::ExternalCompressors().RestoreDefaults();
            editor = std::make_unique<TCompressorListEditor>();
        } else {
            settings::ExternalEncryptors().RestoreDefaults();
            editor = std::make_unique<TEncryptorListEditor>();
        }
        QString outcome, console;
        editRow(*editor, name, [&](TDefinitionEditDialog *d) {
            // Both add templates are changed, so the missing program is hit whichever one the test
            // runs: "7z a" becomes "no-such-archiver a".
            if (!program.isEmpty())
                for (const char *f : {"AddFiles", "AddFilesAndFolders"})
                    field(d, f)->setText(
                        field(d, f)->text().replace(QStringLiteral("7z "), program + QLatin1Char(' ')));
            d->TestButton()->click();
            // The click returns while the program is still running. The button stays disabled
            // meanwhile, and the wait below keeps the event loop turning so that the end can be
            // noticed.
            QVERIFY(d->TestRunning());
            QVERIFY(!d->TestButton()->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(!d->TestRunning(), 120000);
            // Both texts are copied out while the dialog exists, because they are checked after
            // editRow has returned.
            outcome = d->findChild<QLabel *>(QStringLiteral("TestOutcome"))->text();
            console = d->OutputText();
            QVERIFY(d->TestButton()->isEnabled());
            d->reject();
        });
        // Compares two truth values, so the row with passes set to false demands an outcome that
        // does not begin with "Test passed".
        QVERIFY2(outcome.startsWith(QStringLiteral("Test passed")) == passes,
                 qPrintable(outcome + "\n" + console));
        QVERIFY2(console.contains(output), qPrintable(console));
    }
};

QTEST_MAIN(TestDefinitionListEditors)
#include "tst_definitionlisteditors.moc"
