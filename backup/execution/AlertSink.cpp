/*
 * Holds one process-wide pointer to the installed alert sink and forwards alert calls through it,
 * so callers need not test for a sink themselves.
 */
#include "backup/execution/AlertSink.h"

#include <atomic>

namespace {
std::atomic<TAlertSink *> g_sink{nullptr};
}

void SetAlertSink(TAlertSink *sink) { g_sink.store(sink); }

TAlertSink *AlertSink() { return g_sink.load(); }

int ShowAlert(TTask *task, TAlertKind kind, TAlertButtons buttons, const QString &text)
{
    // One load serves both the test and the call, so a SetAlertSink in between cannot turn the
    // tested pointer into null.
    TAlertSink *sink = g_sink.load();
    return sink ? sink->ShowAlert(task, kind, buttons, text) : arNone;
}

void DispatchLogAlerts(TTaskLogger *logger, TLogKind kind, const QString &line)
{
    if (TAlertSink *sink = g_sink.load())
        sink->DispatchLogAlerts(logger, kind, line);
}

QString AlertButtonLetters(TAlertButtons buttons)
{
    static const struct
    {
        TAlertButtonFlag flag;
        char letter;
    } letters[] = {{abYes, 'Y'},  {abContinue, 'C'}, {abRetry, 'R'}, {abIgnore, 'I'},
                   {abSkip, 'K'}, {abOK, 'O'},       {abStop, 'S'}};
    QString out;
    for (const auto &l : letters) {
        if (buttons.testFlag(l.flag))
            out += QLatin1Char(l.letter);
    }
    return out;
}
