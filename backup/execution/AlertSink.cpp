#include "backup/execution/AlertSink.h"

#include <atomic>

namespace {
std::atomic<TAlertSink *> g_sink{nullptr};
}

void SetAlertSink(TAlertSink *sink)
{
    g_sink.store(sink);
}

TAlertSink *AlertSink()
{
    return g_sink.load();
}

int ShowAlert(TTask *task, TAlertKind kind, const QString &buttons, const QString &text)
{
    TAlertSink *sink = g_sink.load();
    return sink ? sink->ShowAlert(task, kind, buttons, text) : arNone;
}

void DispatchLogAlerts(TTaskLogger *logger, TLogKind kind, const QString &line)
{
    if (TAlertSink *sink = g_sink.load())
        sink->DispatchLogAlerts(logger, kind, line);
}
