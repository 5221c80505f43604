#pragma once
// TStorageReporter: how a storage (and the helpers it shares with the other storages) speaks
// to the run it works for. Every call goes through the runner's synchronous calls; without a
// runner (tests of pure helpers) lines go nowhere, alerts answer arNone and nothing stops.

#include "backup/execution/TaskEvents.h"

#include <QString>

class TTaskThread;

class TStorageReporter
{
public:
    explicit TStorageReporter(TTaskThread *worker)
        : m_worker(worker)
    {
    }

    TTaskThread *Worker() const { return m_worker; }

    void Log(TLogKind kind, const QString &text) const;
    int Alert(TAlertKind kind, TAlertButtons buttons, const QString &text) const;
    // Log, then Alert; a Stop answer sets the run's terminated flag. True when the run goes on.
    bool Report(TLogKind kind, TAlertKind alert, TAlertButtons buttons, const QString &text) const;
    bool LogWants(TLogKind kind) const;
    // The run's count of file errors so far; a copy failed when it grew meanwhile.
    int FileErrorCount() const;
    bool Terminated() const;
    void Terminate() const;

private:
    TTaskThread *m_worker;
};
