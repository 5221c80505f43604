#pragma once
// A private settings store with a program's worth of state (settings, groups, tasks with
// passwords and quoted paths, an archiver with quotes), the running program's collection and
// shell over it, and the store's export as brackenholdctl writes it.

#include "backup/config/Constants.h"
#include "backup/config/RegistryScript.h"
#include "backup/config/Settings.h"
#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/TaskStart.h"
#include "backup/shell/BackupStartup.h"
#include "backup/shell/ProgramShell.h"
#include "backup/shell/ShellUi.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class MaintFixture
{
public:
    MaintFixture()
    {
        qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state")).toUtf8());
        platform::RegistryStore::setDefaultPath(StorePath());
        InstallBackupServices();
        LoadSettings();
        data = std::make_unique<TMainData>();
        data->LoadAll();
        shell = std::make_unique<TProgramShell>(*data, ui);
    }
    ~MaintFixture()
    {
        shell.reset();
        data.reset();
    }

    QString StorePath() const { return m_dir.filePath(QStringLiteral("registry.db")); }
    QString Path(const QString &name) const { return m_dir.filePath(name); }

    // The state the backups are taken of.
    void Populate()
    {
        data->Groups = {QStringLiteral("Home"), QStringLiteral("Office")};
        TTask *docs = data->CreateTask(QStringLiteral("Home"));
        docs->Name = QStringLiteral("Documents \"daily\"");
        docs->SourceFolders = {{Path(QStringLiteral("src")) + QLatin1Char('/'), true, {}}};
        docs->DestLocal = Path(QStringLiteral("dest \"quoted\""));
        docs->CompressPassword = QStringLiteral("zip secret");
        TTask *share = data->CreateTask(QStringLiteral("Office"));
        share->Name = QStringLiteral("Office share");
        share->DestLocal = Path(QStringLiteral("office"));
        Settings().SchedulePauseMin = 17;
        Settings().LogFontName = QStringLiteral("DejaVu Sans Mono");
        settings::ExternalCompressors().Add({QStringLiteral("Quoted"),
                                             {},
                                             {},
                                             {},
                                             {},
                                             QStringLiteral("7z a \"-w%%W\" %%A %%F"),
                                             QStringLiteral("7z a -mqs=\"on\" %%A @%%L"),
                                             QStringLiteral("*"),
                                             QStringLiteral("7z"),
                                             {},
                                             {},
                                             {}});
        QVERIFY(shell->SaveAllSettings());
    }

    // Changes of every kind: a setting, a group, a task added, one renamed, an archiver gone.
    void ChangeEverything()
    {
        Settings().SchedulePauseMin = 3;
        Settings().Language = QStringLiteral("Nowhere.lng");
        data->Groups.removeAll(QStringLiteral("Office"));
        data->Task(0)->Name = QStringLiteral("renamed");
        data->CreateTask(QStringLiteral("Home"))->Name = QStringLiteral("added later");
        settings::ExternalCompressors().Delete(QStringLiteral("Quoted"));
        QVERIFY(shell->SaveAllSettings());
    }

    // The whole branch as the program's exporter writes it.
    static QByteArray Export()
    {
        QByteArray script;
        QString error;
        if (!ExportRegistryScript(platform::RegistryStore::threadDefault(), QLatin1String(RegRootName),
                                  QLatin1String(RegBranchPath), &script, &error))
            return "export failed: " + error.toUtf8();
        return script;
    }

    // brackenholdctl with this store; the exit code, its output in `out`.
    int Ctl(const QStringList &args, QByteArray *out = nullptr) const
    {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brackenholdctl"),
                QStringList{QStringLiteral("--registry"), StorePath()} + args);
        if (!p.waitForFinished(120000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    static void Write(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A real run that lasts: the task's before-program sleeps until it is stopped.
    TTask *StartLongTask()
    {
        QDir().mkpath(Path(QStringLiteral("long-src")));
        TTask *t = data->CreateTask(QString());
        t->Name = QStringLiteral("long run");
        t->SourceFolders = {{Path(QStringLiteral("long-src")) + QLatin1Char('/'), true, {}}};
        t->DestLocal = Path(QStringLiteral("long-dest"));
        t->RunProgramsUseDefault = false;
        t->RunProgramsBefore = true;
        t->BeforeProgramName = QStringLiteral("sleep 60");
        t->BeforeWaitProgram = true;
        Start(*t, true);
        return t;
    }
    // Stops the task and waits (serving the worker's calls) until its run has ended.
    bool StopAndWait(TTask *t)
    {
        Stop(*t);
        QElapsedTimer clock;
        clock.start();
        while ((t->Running || TTaskThread::RunningTaskCount() > 0) && clock.elapsed() < 120000)
            QTest::qWait(50);
        return !t->Running;
    }

    TShellUi ui;
    std::unique_ptr<TMainData> data;
    std::unique_ptr<TProgramShell> shell;

private:
    QTemporaryDir m_dir;
};
