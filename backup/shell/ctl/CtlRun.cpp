// brackenholdctl run ID [ID...]: runs tasks one after another as an automatic start does,
// printing every line their loggers accept, as it is logged, in the log file's layout.
// Exit status: 0 when every run finished, 1 when any was refused or aborted, 2 for wrong
// usage or an unknown ID.
#include "CtlCommand.h"

#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/TaskStart.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

int RunCtlRun(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] run ID [ID...]\n");
        return 2;
    }
    platform::RegistryStore store;
    if (!store.isOpen()) {
        std::fprintf(stderr, "brackenholdctl: cannot open the settings store %s: %s\n", qPrintable(store.path()),
                     qPrintable(store.errorString()));
        return 1;
    }
    InstallExecutionHooks(); // before tasks are made, so each gets its logger
    LoadSettings();
    TSafeRegistry reg(&store);
    TMainData data(&reg);
    data.LoadAll();
    for (const QString &id : args) {
        if (!data.FindById(id)) {
            std::fprintf(stderr, "brackenholdctl: no task with the ID %s\n", qPrintable(id));
            return 2;
        }
    }

    TTask *current = nullptr;
    bool finished = false;
    TTaskLogger::SetLineObserver([&](TTaskLogger *logger, TLogKind kind, const QString &fileLine) {
        std::fprintf(stdout, "%s\n", fileLine.toUtf8().constData());
        std::fflush(stdout);
        if (logger->Task() == current && kind == lkTaskFinished)
            finished = true;
    });

    bool allFinished = true;
    for (const QString &id : args) {
        current = data.FindById(id);
        finished = false;
        Start(*current, false);
        if (current->Running && current->Worker) {
            QEventLoop loop;
            QObject::connect(current->Worker, &TTaskThread::finishedRun, &loop, &QEventLoop::quit);
            loop.exec();
        }
        allFinished = allFinished && finished;
    }
    TTaskLogger::SetLineObserver({});

    QString error;
    bool saved = data.SaveAll();
    if (!saved)
        error = data.ErrorString();
    if (saved && !SaveSettings(&error))
        saved = false;
    if (!saved)
        std::fprintf(stderr, "brackenholdctl: settings not saved: %s\n", qPrintable(error));
    return allFinished && saved ? 0 : 1;
}

