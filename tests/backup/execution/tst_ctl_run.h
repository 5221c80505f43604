#pragma once
// The real brackenholdctl running a task from a private settings store, as a user runs it
// from a shell: the task is written through the task collection, the run's log lines are what
// the program prints.

#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <functional>

namespace ctlrun {

inline QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/brackenholdctl");
}

// A settings store and the program's folders below `dir`.
class Session
{
public:
    explicit Session(const QString &dir)
        : m_dir(dir)
        , m_store(dir + QStringLiteral("/registry.db"))
    {
    }

    QString Store() const { return m_store; }

    // A new backup task from `source` into `dest` (both with a trailing "/"), without index
    // files, changed by `setup`; its ID.
    QString AddTask(const QString &source, const QString &dest,
                    const std::function<void(TTask &)> &setup = {}) const
    {
        platform::RegistryStore::setDefaultPath(m_store);
        TMainData data;
        data.LoadAll();
        TTask *t = data.CreateTask(QString());
        TSourceFolder sf;
        sf.Folder = source;
        t->SourceFolders = {sf};
        t->DestLocal = dest;
        t->Schedules.clear();
        t->DisableIndexFiles = true;
        if (setup)
            setup(*t);
        return data.SaveAll() ? t->ID : QString();
    }

    // Starts the task's run in `p` without waiting for it.
    void Start(QProcess &p, const QString &id, const QStringList &prefix = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir);
        env.insert(QStringLiteral("HOME"), m_dir);
        p.setProcessEnvironment(env);
        const QStringList args =
            QStringList{QStringLiteral("--registry"), m_store, QStringLiteral("run"), id};
        if (prefix.isEmpty())
            p.start(program(), args);
        else
            p.start(prefix.first(), prefix.mid(1) + QStringList{program()} + args);
    }

    // Runs the task; `prefix` is a command that starts the program (another user, say). The
    // printed lines, or one line saying why the program did not run to its end.
    QStringList Run(const QString &id, const QStringList &prefix = {}) const
    {
        QProcess p;
        Start(p, id, prefix);
        m_exitCode = -1;
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
            return {QStringLiteral("(brackenholdctl did not finish: %1)").arg(p.errorString())};
        m_exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
               + QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The exit status of the last Run, -1 when it did not finish.
    int ExitCode() const { return m_exitCode; }

private:
    QString m_dir;
    QString m_store;
    mutable int m_exitCode = -1;
};

// The lines that contain `text`.
inline QStringList linesWith(const QStringList &lines, const QString &text) { return lines.filter(text); }

// The names of the files directly in `folder`, sorted.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs a tool; empty when it succeeded, else what went wrong.
inline QString tool(const QString &name, const QStringList &args,
                    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(name, args);
    if (!p.waitForFinished(60000))
        return name + QStringLiteral(": ") + p.errorString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return name + QStringLiteral(" failed: ")
               + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return QString();
}

} // namespace ctlrun
