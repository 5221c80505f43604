/*
 * Runs the crontab command as a child process, turning its output into lines and lines into its
 * input. read() and write() both go through run(), which looks the command up on each call, limits
 * its waits and leaves the reason for a failure in m_error. read() then searches that text to tell
 * an absent table from a real failure.
 */
#include "platform/CrontabFile.h"

#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {
QString program() { return QStandardPaths::findExecutable(QStringLiteral("crontab")); }
} // namespace

bool CrontabFile::isAvailable() { return !program().isEmpty(); }

bool CrontabFile::run(const QStringList &args, const QByteArray &input, QByteArray *output)
{
    const QString exe = program();
    if (exe.isEmpty()) {
        m_error = QStringLiteral("the crontab command is not installed");
        return false;
    }
    QProcess p;
    p.start(exe, args);
    if (!p.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot run %1: %2").arg(exe, p.errorString());
        return false;
    }
    p.write(input);
    // Gives the child end of file on its input; `crontab -` reads up to that point and would
    // otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        m_error = QStringLiteral("%1 did not finish").arg(exe);
        return false;
    }
    const QByteArray err = p.readAllStandardError().trimmed();
    if (output)
        *output = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = err.isEmpty() ? QStringLiteral("crontab %1 failed with exit code %2")
                                      .arg(args.join(QLatin1Char(' ')))
                                      .arg(p.exitCode())
                                : QString::fromLocal8Bit(err);
        return false;
    }
    // m_error may still hold an earlier failure here, so it has meaning only after a false return.
    return true;
}

bool CrontabFile::read(QStringList *lines)
{
    QByteArray out;
    if (!run({QStringLiteral("-l")}, QByteArray(), &out)) {
        // "no crontab for USER" is an empty table, not a failure.
        if (m_error.contains(QLatin1String("no crontab"))) {
            m_error.clear();
            lines->clear();
            return true;
        }
        return false;
    }
    // Dropping one final newline keeps split() from adding an empty line: "a\nb\n" gives two
    // lines, and a lone "\n" gives none.
    QString text = QString::fromUtf8(out);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    *lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    return true;
}

bool CrontabFile::write(const QStringList &lines)
{
    QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
    text += '\n'; // cron ignores a last line without its newline
    return run({QStringLiteral("-")}, text, nullptr);
}

} // namespace platform
