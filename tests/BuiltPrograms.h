#pragma once
// The shipped programs as the tests start them: from the build's bin/ folder (where the tests
// live too), in a private environment, waiting for the end and keeping what they printed.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testkit {

// The end of a program run. rc is -1 when the program did not end in time and -2 when it
// crashed or was killed.
struct ProgramOutcome
{
    int rc = -1;
    QByteArray out, err;
};

// A program of the build, such as "brackenholdctl".
inline QString builtProgram(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// The environment of a user whose state and configuration live below `dir` (which is also the
// runtime folder), with no sound server and no session bus.
inline QProcessEnvironment privateEnvironment(const QString &dir)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_STATE_HOME"), dir + QStringLiteral("/state"));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    e.remove(QStringLiteral("PULSE_SERVER"));
    e.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return e;
}

// Runs `program` with `args`, feeding it `input` on standard input, and waits for it; in
// `workingDir` when one is given.
inline ProgramOutcome runProgram(const QString &program, const QStringList &args,
                                 const QProcessEnvironment &env, const QByteArray &input = QByteArray(),
                                 int timeoutMs = 60000, const QString &workingDir = QString())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    ProgramOutcome o;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return o;
    }
    o.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

} // namespace testkit
