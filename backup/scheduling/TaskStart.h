#pragma once
// The start procedure of a task and the run controls that act on its worker. GUI thread only.

#include <QString>

#include <functional>

class TTask;

// Applies the start rules in order, logs why a task does not start, raises the start alert and
// hands a started task to a new worker. `manual` for the user's starts (toolbar, menu, group,
// hot key), false for automatic and command-line starts.
void Start(TTask &task, bool manual);
// The start errors joined by "; ", empty when the task may run.
QString ValidateForStart(TTask &task);
// Asks a running worker to end.
void Stop(TTask &task);
// Suspends or resumes a running worker, with a warning line.
void SetSuspended(TTask &task, bool suspend);

// Whether a task that requires its removable disk finds it missing (media detection sets it;
// without it no disk is ever missing).
void SetRequiredDiskMissingCheck(std::function<bool(const TTask &task)> check);
