// brackenholdctl log ID|NAME: prints the task's lines of its log file (several tasks may
// share one file), oldest first.
#include "CtlCommand.h"
#include "CtlSession.h"

#include "backup/execution/TaskLogger.h"

#include <QFile>

#include <cstdio>

int RunCtlLog(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] log ID|NAME\n");
        return 2;
    }
    TCtlSession session(false);
    const TTask *task = session.Find(args.first());
    if (!task)
        return session.ExitCode();
    // Logger is tested too, because the log path is read through it next.
    if (!task->EffectiveLogEnabled() || !task->Logger)
        return TCtlSession::Fail(1, QStringLiteral("the task \"%1\" keeps no log file").arg(task->Name));
    const QString path = task->Logger->LogFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TCtlSession::Fail(
            1, QStringLiteral("cannot read the log file %1: %2").arg(path, file.errorString()));
    // The task is recognised by its current name at the start of a line: for "Docs" the line "Docs
    // - started" is printed and "Docs2 - started" is skipped. The comparison is on UTF-8 bytes, so
    // the lines are never decoded.
    const QByteArray prefix = (task->Name + QStringLiteral(" - ")).toUtf8();
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (!line.startsWith(prefix))
            continue;
        // Drops LF and CR LF endings alike; the newline written below then also ends a last line
        // that had none.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
