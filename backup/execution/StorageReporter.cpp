/*
 * Passes logging, alerts and stop requests on to one task thread, testing the pointer before each
 * call; it keeps no state of its own, so the error count and the stop flag live in the runner.
 */
#include "backup/execution/StorageReporter.h"

#include "backup/execution/TaskThread.h"

void TStorageReporter::Log(TLogKind kind, const QString &text) const
{
    if (m_worker)
        m_worker->Log(kind, text);
}

int TStorageReporter::Alert(TAlertKind kind, TAlertButtons buttons, const QString &text) const
{
    return m_worker ? m_worker->Alert(kind, buttons, text) : int(arNone);
}

bool TStorageReporter::Report(TLogKind kind, TAlertKind alert, TAlertButtons buttons,
                              const QString &text) const
{
    // Without a runner the answer is true, since false would tell the caller to stop.
    return m_worker ? m_worker->Report(kind, alert, buttons, text) : true;
}

bool TStorageReporter::LogWants(TLogKind kind) const { return m_worker && m_worker->LogWants(kind); }

bool TStorageReporter::Terminated() const { return m_worker && m_worker->Terminated(); }

void TStorageReporter::Terminate() const
{
    if (m_worker)
        m_worker->Terminate();
}

int TStorageReporter::FileErrorCount() const { return m_worker ? m_worker->FileErrorCount() : 0; }
