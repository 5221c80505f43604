// brackenholdctl run ID [ID...]: runs tasks one after another as an automatic start does,
// printing every line their loggers accept, as it is logged, in the log file's layout, and
// raising their alerts (e-mail, sound, desktop notification; never a dialog).
// Exit status: 0 when every run finished without errors, 1 when any run logged an error or
// was refused or aborted, 2 for wrong usage or an unknown ID.
#include "CtlCommand.h"

#include "backup/alerts/AlertSound.h"
#include "backup/alerts/Alerter.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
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
    if (store.isDamaged())
        return ReportDamagedStore(store, true);
    if (!store.isOpen()) {
        std::fprintf(stderr, "brackenholdctl: cannot open the settings store %s: %s\n", qPrintable(store.path()),
                     qPrintable(store.errorString()));
        return 1;
    }
    LoadSettings();
    TSafeRegistry reg(&store);
    TMainData data(&reg);
    data.LoadAll();
    // Tasks read from a damaged file may miss their settings: none of them runs.
    if (store.isDamaged())
        return ReportDamagedStore(store, true);
    for (const QString &id : args) {
        if (!data.FindById(id)) {
            std::fprintf(stderr, "brackenholdctl: no task with the ID %s\n", qPrintable(id));
            return 2;
        }
    }

    // Alerts as the headless program raises them: without windows no dialog is shown.
    TAlerter alerter;
    SetAlertSink(&alerter);

    TTask *current = nullptr;
    bool finished = false;
    bool errors = false;
    TTaskLogger::SetLineObserver([&](TTaskLogger *logger, TLogKind kind, const QString &fileLine) {
        std::fprintf(stdout, "%s\n", fileLine.toUtf8().constData());
        std::fflush(stdout);
        if (logger->Task() == current && kind == lkTaskFinished)
            finished = true;
        if (logger->Task() == current && kind == lkError)
            errors = true;
    });

    bool allClean = true;
    for (const QString &id : args) {
        current = data.FindById(id);
        finished = false;
        errors = false;
        if (current->Logger)
            current->Logger->CheckSize(); // appends: only a size limit above 0 empties the log
        Start(*current, false);
        if (current->Running && current->Worker) {
            QEventLoop loop;
            QObject::connect(current->Worker, &TTaskThread::finishedRun, &loop, [&](TTaskThread *worker) {
                // Errors count also when the task's log leaves error lines out.
                errors = errors || worker->ErrorCount() > 0;
                loop.quit();
            });
            loop.exec();
        }
        allClean = allClean && finished && !errors;
    }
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
    return allClean && saved ? 0 : 1;
}

