#pragma once
// Tells a running Brackenhold instance on the same settings store that another process
// changed the store, so that its schedule and its next save use the new settings.

#include <QString>

// True when no instance runs or the running one has read the store again; false (with the
// reason in `error`) when an instance runs but did not answer.
bool NotifyRunningInstanceOfStoreChange(QString *error = nullptr);
