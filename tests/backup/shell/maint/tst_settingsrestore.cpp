// Backup and restore of the whole settings branch inside the running program, over a real
// store with real tasks: a restore gives back exactly what was backed up and the program
// holds it at once; it is refused while a task runs; an unusable script changes nothing.
#include "MaintFixture.h"

#include "backup/shell/maint/SettingsBackup.h"
#include "backup/shell/maint/SettingsRestore.h"
#include "common/Language.h"

// Tests backup and restore without the wizard, by calling TSettingsBackup and TSettingsRestore on
// a populated fixture. The usual path is to write or craft a script, take an export of the store,
// call Restore() and compare both the export and the loaded collection. Looking at both matters
// because the program holds its settings in memory and could later save old values over a restored
// store. init() builds a new fixture for each function and data row.
class TestSettingsRestore : public QObject
{
    Q_OBJECT
    std::unique_ptr<MaintFixture> m_fx;

    // The names come in collection order, so comparing two lists also checks the order of the
    // tasks.
    QStringList taskNames() const
    {
        QStringList names;
        for (const auto &t : m_fx->data->Tasks())
            names << t->Name;
        return names;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<MaintFixture>();
        m_fx->Populate();
    }
    void cleanup() { m_fx.reset(); }

    void restoreGivesBackTheBackup()
    {
        const QString file = m_fx->Path(QStringLiteral("backup.reg"));
        QString error;
        QVERIFY2(TSettingsBackup::Write(file, &error), qPrintable(error));
        const QByteArray backup = MaintFixture::Read(file);
        // The backup file and the exporter give the same bytes, which lets the later checks
        // compare Export() with the file.
        QCOMPARE(backup, MaintFixture::Export());
        QVERIFY(backup.contains("\"Documents \\\"daily\\\"\"")); // quotes are escaped
        QVERIFY(!backup.contains("zip secret"));                 // passwords stay protected

        m_fx->ChangeEverything();
        // Makes sure that the changes did reach the store; otherwise the equality after the
        // restore would prove nothing.
        QVERIFY(MaintFixture::Export() != backup);

        TSettingsRestore restore(*m_fx->data, *m_fx->shell);
        QVERIFY2(restore.Restore(file, &error), qPrintable(error));
        // Compared before anything is saved again, so this is the store as the restore itself left
        // it.
        QCOMPARE(MaintFixture::Export(), backup);
        // The program holds what it restored...
        QCOMPARE(taskNames(),
                 QStringList({QStringLiteral("Documents \"daily\""), QStringLiteral("Office share")}));
        // The script does not contain this password as plain text, yet after the restore the task
        // holds it in readable form again.
        QCOMPARE(m_fx->data->Task(0)->CompressPassword, QStringLiteral("zip secret"));
        QCOMPARE(m_fx->data->Groups, QStringList({QStringLiteral("Home"), QStringLiteral("Office")}));
        QCOMPARE(int(Settings().SchedulePauseMin), 17);
        // Populate() leaves the language alone and ChangeEverything() sets "Nowhere.lng", so an
        // empty value shows that the later change is gone.
        QVERIFY(Settings().Language.isEmpty());
        QVERIFY(settings::ExternalCompressors().Find(QStringLiteral("Quoted")));
        // ...and has nothing of its own left to write over it.
        QVERIFY(m_fx->shell->SaveAllSettings());
        // A save writes what the program holds in memory. Equal bytes mean that no value from
        // before the restore survived there.
        QCOMPARE(MaintFixture::Export(), backup);
    }

    void refusedWhileATaskRuns()
    {
        const QString file = m_fx->Path(QStringLiteral("backup.reg"));
        QVERIFY(TSettingsBackup::Write(file, nullptr));
        m_fx->ChangeEverything();
        TTask *running = m_fx->StartLongTask();
        QVERIFY(running->Running);
        // StartLongTask() adds a task after the last save. Saving it now puts it into the export
        // taken next, so that the comparison starts from a settled store.
        QVERIFY(m_fx->shell->SaveAllSettings());
        const QByteArray before = MaintFixture::Export();

        TSettingsRestore restore(*m_fx->data, *m_fx->shell);
        // Refusal() gives the reason without trying anything; Restore() must fail with the same
        // one.
        QVERIFY(restore.Refusal().contains(QStringLiteral("while a task is running")));
        QString error;
        QVERIFY(!restore.Restore(file, &error));
        QVERIFY2(error.contains(QStringLiteral("while a task is running")), qPrintable(error));
        QCOMPARE(MaintFixture::Export(), before);
        QVERIFY(m_fx->StopAndWait(running));
        // The same object is asked again after the run, so the answer follows the current state
        // and is not fixed at construction.
        QVERIFY(restore.Refusal().isEmpty());
    }

    void unusableScriptChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        const QByteArray head =
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0]\r\n"
            "\"Kept\"=\"x\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Main]\r\n";
        QTest::newRow("bad dword on a late line") << head + "\"LastTip\"=dword:zz\r\n"
                                                  << QStringLiteral("line 7");
        QTest::newRow("unterminated text") << head + "\"CurrentGroup\"=\"Home\r\n"
                                           << QStringLiteral("line 7");
        // This script is well formed. It is refused because its last key is a neighbour of the
        // program's branch and not inside it.
        QTest::newRow("key of another program")
            << head + "\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\ThimbleshorePro]\r\n\"A\"=\"b\"\r\n"
            << QStringLiteral("outside the program's settings");
        QTest::newRow("not a script")
            << QByteArray("hello\r\n") << QStringLiteral("not a usable settings backup");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("not a usable settings backup");
    }

    void unusableScriptChangesNothing()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        const QString file = m_fx->Path(QStringLiteral("bad.reg"));
        MaintFixture::Write(file, script);
        const QByteArray before = MaintFixture::Export();
        const QStringList tasks = taskNames();
        TSettingsRestore restore(*m_fx->data, *m_fx->shell);
        QString error;
        QVERIFY(!restore.Restore(file, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // The message has to name the file as well as the reason.
        QVERIFY2(error.contains(file), qPrintable(error));
        QCOMPARE(MaintFixture::Export(), before);
        // The store alone is not enough: the loaded tasks must not have been dropped or reloaded
        // differently either.
        QCOMPARE(taskNames(), tasks);
    }

    // The script names a subkey but not the branch key itself, so the rest of the branch is kept.
    // The pause goes from 17 to 9 while both tasks remain.
    void scriptWithoutTheBranchKeyOnlySetsItsValues()
    {
        const QString file = m_fx->Path(QStringLiteral("part.reg"));
        MaintFixture::Write(
            file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Global "
                  "Performance]\r\n\"SchedulePauseMin\"=dword:00000009\r\n");
        TSettingsRestore restore(*m_fx->data, *m_fx->shell);
        QString error;
        QVERIFY2(restore.Restore(file, &error), qPrintable(error));
        QCOMPARE(int(Settings().SchedulePauseMin), 9);
        QCOMPARE(m_fx->data->Count(), 2);
    }
};

// No widgets are used here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSettingsRestore)
#include "tst_settingsrestore.moc"
