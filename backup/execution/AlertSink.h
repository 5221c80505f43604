#pragma once
// The seam between task execution and the alerts subsystem. The alerts subsystem implements
// TAlertSink and installs its single instance with SetAlertSink at start-up; until then (and
// in a program without alerts) dialogs give arNone and log-line alerts do nothing.
//
// Both calls run on the GUI thread only: workers reach them through their blocking calls
// into the main thread (see TTaskThread::Alert and TTaskThread::Log).

#include "backup/execution/TaskEvents.h"

#include <QString>

class TTask;
class TTaskLogger;

class TAlertSink
{
public:
    virtual ~TAlertSink() = default;

    // Shows the alert dialog of `task` for `kind` when the deciding event's Dialog option is on
    // for the alert set that applies; returns the button chosen (a TAlertResult), else arNone.
    virtual int ShowAlert(TTask *task, TAlertKind kind, TAlertButtons buttons, const QString &text) = 0;

    // Whether ShowAlert could show a dialog for `kind` now. Called from worker threads, so
    // that a run does not hand every file over to the main thread only to learn that no
    // dialog is wanted; reads only task fields and published settings.
    virtual bool MayShowDialog(const TTask *task, TAlertKind kind) const
    {
        (void)task;
        (void)kind;
        return true;
    }

    // Called by the task's logger for every accepted line (also when the log itself is
    // disabled), before the line is written: balloon, sound and e-mail as the settings say.
    virtual void DispatchLogAlerts(TTaskLogger *logger, TLogKind kind, const QString &line) = 0;
};

// Installs the program-wide sink (not owned; nullptr removes it).
void SetAlertSink(TAlertSink *sink);
TAlertSink *AlertSink();

// The two entry points task execution uses; harmless when no sink is installed.
int ShowAlert(TTask *task, TAlertKind kind, TAlertButtons buttons, const QString &text);
void DispatchLogAlerts(TTaskLogger *logger, TLogKind kind, const QString &line);

// The buttons as one letter each in display order (Y C R I K O S), for records and logs.
QString AlertButtonLetters(TAlertButtons buttons);
