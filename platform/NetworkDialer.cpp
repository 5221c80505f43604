/*
 * Lists, checks and starts NetworkManager connections by running nmcli and reading its exit status
 * and output. Each call starts a new process and blocks the calling thread until it ends or its
 * time is up.
 */
#include "platform/NetworkDialer.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {

bool runNmcli(const QStringList &args, QByteArray *out, int timeoutMs)
{
    const QString nmcli = QStandardPaths::findExecutable(QStringLiteral("nmcli"));
    if (nmcli.isEmpty())
        return false;
    QProcess p;
    p.start(nmcli, args);
    // This also fails when the process could not start. After a kill, the second wait collects the
    // process and adds at most one second to the caller's limit.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Terse nmcli output escapes ":" and "\" with a backslash.
QStringList names(const QByteArray &out)
{
    QStringList result;
    for (const QByteArray &line : out.split('\n')) {
        // Example: the line "Office\: DSL" gives "Office: DSL". The empty piece after the last
        // newline is dropped.
        QString name = QString::fromUtf8(line);
        name.replace(QLatin1String("\\:"), QLatin1String(":"))
            .replace(QLatin1String("\\\\"), QLatin1String("\\"));
        if (!name.isEmpty())
            result.append(name);
    }
    return result;
}

} // namespace

QStringList dialEntries()
{
    QByteArray out;
    if (!runNmcli({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME"),
                   QStringLiteral("connection"), QStringLiteral("show")},
                  &out, 10000))
        return {};
    return names(out);
}

bool dialEntryActive(const QString &name)
{
    QByteArray out;
    if (!runNmcli({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME"),
                   QStringLiteral("connection"), QStringLiteral("show"), QStringLiteral("--active")},
                  &out, 10000))
        return false;
    // The comparison is exact and case-sensitive. False can also mean that nmcli is absent or
    // failed.
    return names(out).contains(name);
}

bool dialEntryUp(const QString &name, int timeoutMs)
{
    // The word "id" makes nmcli take the next argument as a connection name.
    return runNmcli({QStringLiteral("connection"), QStringLiteral("up"), QStringLiteral("id"), name}, nullptr,
                    timeoutMs);
}

} // namespace platform
