/*
 * Hands out the system's local time unless a replacement function is installed; an atomic flag
 * lets the usual path skip the mutex guarding that function.
 */
#include "platform/Clock.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
std::function<QDateTime()> g_clock;
std::atomic<bool> g_clockSet{false};
} // namespace

bool testClockSet() { return g_clockSet.load(std::memory_order_acquire); }

QDateTime currentDateTime()
{
    if (!testClockSet())
        return QDateTime::currentDateTime();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Runs with the mutex held, so the function must not call currentDateTime() or
        // setTestClock() itself.
        if (g_clock)
            return g_clock();
    }
    return QDateTime::currentDateTime();
}

void setTestClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_clock = std::move(clock);
    g_clockSet.store(bool(g_clock), std::memory_order_release);
}

} // namespace platform
