#pragma once
// The program's notion of "now". Scheduler tests move a clock instead of waiting for it.

#include <QDateTime>

#include <functional>

namespace platform {

// The local wall-clock time, or the test clock's when one is set.
QDateTime currentDateTime();
// Whether a test clock is set: callers that can read the time more cheaply than through a
// QDateTime do so only when it is not.
bool testClockSet();
// Sets (or, with an empty function, removes) the clock every caller of currentDateTime()
// sees. Tests only; not meant to be switched while workers run.
void setTestClock(std::function<QDateTime()> clock);

} // namespace platform
