// brackenholdctl run ID [ID...]: runs tasks one after another as an automatic start does,
// printing every line their loggers accept, as it is logged, in the log file's layout, and
// raising their alerts (e-mail, sound, desktop notification; never a dialog).
// Exit status: 0 when every run finished without errors, 1 when any run logged an error or
// was refused or aborted, 2 for wrong usage or an unknown ID.
#include "CtlCommand.h"
#include "CtlProgressLine.h"
#include "CtlSession.h"

#include "backup/alerts/AlertSound.h"
#include "backup/alerts/Alerter.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/TaskStart.h"
#include "backup/shell/StoreChangeNotice.h"
#include "backup/tasks/MainData.h"
#include "common/Language.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

int RunCtlRun(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] run ID|NAME...\n");
        return 2;
    }
    // A run changes only the tasks it runs: the others are not rehearsed, nor saved.
    TCtlSession session(true, TMainData::Remembering::OnRequest);
    const QList<TTask *> tasks = session.FindAll(args);
    if (tasks.isEmpty())
        return session.ExitCode();
    TMainData &data = session.Data();

    // Alerts as the headless program raises them: without windows no dialog is shown.
    TAlerter alerter;
    SetAlertSink(&alerter);

    TTask *current = nullptr;
    bool finished = false;
    bool errors = false;
    // Lines reach a terminal as they come; into a file or a pipe they go in blocks, at least
    // every 200 ms.
    const bool lineByLine = ::isatty(STDOUT_FILENO) == 1;
    TCtlProgressLine progress;
    // The progress line counts the files copied by their "Copying" lines.
    const QString copying =
        LangStr(QStringLiteral("Copying \"%s\" to \"%s\"."), QStringLiteral("strBackupFileCopy"));
    const QString copyingLine = QStringLiteral(": ") + copying.left(copying.indexOf(QLatin1Char('%')));
    TTaskLogger::SetLineObserver([&](TTaskLogger *logger, TLogKind kind, const QString &fileLine) {
        progress.Clear();
        std::fprintf(stdout, "%s\n", fileLine.toUtf8().constData());
        if (lineByLine)
            std::fflush(stdout);
        if (kind == lkFile && fileLine.contains(copyingLine))
            progress.CountFile();
        if (progress.Enabled() && logger->Task() == current)
            progress.Draw(current->Worker);
        if (logger->Task() == current && kind == lkTaskFinished)
            finished = true;
        if (logger->Task() == current && kind == lkError)
            errors = true;
    });

    bool allClean = true;
    for (TTask *task : std::as_const(tasks)) {
        current = task;
        finished = false;
        errors = false;
        if (current->Logger)
            current->Logger->CheckSize(); // appends: only a size limit above 0 empties the log
        progress.Begin();
        Start(*current, false);
        if (current->Running && current->Worker) {
            QEventLoop loop;
            // Redirected output goes out in blocks, but never waits long.
            QTimer flush;
            QObject::connect(&flush, &QTimer::timeout, &loop, [] { std::fflush(stdout); });
            if (!lineByLine)
                flush.start(200);
            QTimer redraw;
            if (progress.Enabled()) {
                QObject::connect(&redraw, &QTimer::timeout, &loop, [&] { progress.Draw(current->Worker); });
                redraw.start(250);
            }
            QObject::connect(current->Worker, &TTaskThread::finishedRun, &loop, [&](TTaskThread *worker) {
                // Errors count also when the task's log leaves error lines out.
                errors = errors || worker->ErrorCount() > 0;
                loop.quit();
            });
            loop.exec();
        }
        allClean = allClean && finished && !errors;
    }
    progress.Clear();
    std::fflush(stdout);
    TTaskLogger::SetLineObserver({});
    SetAlertSink(nullptr);
    FinishAlertSound();

    QString error;
    bool saved = data.SaveAll();
    if (!saved)
        error = data.ErrorString();
    if (saved && !SaveSettings(&error))
        saved = false;
    if (!saved)
        std::fprintf(stderr, "brackenholdctl: settings not saved: %s\n", qPrintable(error));
    else
        NotifyRunningInstanceOfStoreChange(); // its task list shows the new last-run times
    return allClean && saved ? 0 : 1;
}
