#include "platform/Clock.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
std::function<QDateTime()> g_clock;
} // namespace

QDateTime currentDateTime()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_clock)
            return g_clock();
    }
    return QDateTime::currentDateTime();
}

void setTestClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_clock = std::move(clock);
}

} // namespace platform
