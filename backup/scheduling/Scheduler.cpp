/*
 * Decides when tasks start by themselves and carries out starts, stops and pauses for single
 * tasks, groups or the whole list. On each timer tick TScheduler clears expired error flags, then
 * has CheckSchedules test every task's schedule items with IsDue; due items go through
 * StartScheduled, which respects the disabled scheduler, and on to Start. Items tied to system or
 * program startup and shutdown bypass the tick and have their own entry points. Times are doubles
 * counted in days, so a second is 1/86400.
 */
#include "backup/scheduling/Scheduler.h"

#include "backup/config/Settings.h"
#include "backup/execution/TaskEvents.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/TaskStart.h"
#include "backup/tasks/MainData.h"
#include "backup/tasks/ScheduleItem.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <cmath>

namespace {

std::function<void()> g_refresh;

void logLine(TTask &task, TLogKind kind, const QString &text)
{
    if (task.Logger)
        task.Logger->Log(kind, text);
}

// A set Worker counts as busy even when Running is false.
bool busy(const TTask &task) { return task.ErrorFlag || task.Running || task.Worker; }

// The last enabled item of `kind`, or null.
const TTaskScheduleItem *lastEnabledItem(const TTask &task, TScheduleKind kind)
{
    // The loop does not stop at the first hit, so with two enabled items of one kind the later one
    // in the list supplies the wait settings.
    const TTaskScheduleItem *found = nullptr;
    for (const TTaskScheduleItem &item : task.Schedules)
        if (item.Enabled && item.Kind == kind)
            found = &item;
    return found;
}

// Arms the task's delay timer for one pending action; a later arming replaces it.
void armDelay(TTask &task, int seconds, std::function<void(TTask &)> action)
{
    QTimer *timer = task.DelayTimer.get();
    if (!timer)
        return;
    timer->stop();
    // Without this the earlier action would stay connected and run together with the new one at
    // the next timeout.
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    TTask *t = &task;
    QObject::connect(timer, &QTimer::timeout, timer, [t, timer, action] {
        timer->stop();
        action(*t);
    });
    timer->setSingleShot(true);
    // A negative wait is raised to 0, which fires as soon as the event loop runs again.
    timer->start(std::max(0, seconds) * 1000);
}

template <typename F>
void forEachTask(TMainData &data, F f)
{
    // Starting a task can run the event loop (start dialog, run queue), during which the
    // collection must not be re-entered by index: work on a snapshot of the pointers.
    std::vector<TTask *> tasks;
    tasks.reserve(data.Tasks().size());
    for (const auto &t : data.Tasks())
        tasks.push_back(t.get());
    // IndexOf is given only the pointer, so a task removed by an earlier call is skipped before it
    // is dereferenced. Tasks added during the walk are not visited.
    for (TTask *t : tasks)
        if (data.IndexOf(t) >= 0)
            f(*t);
}

} // namespace

void ArmDelayedStart(TTask &task, int seconds)
{
    armDelay(task, seconds, [](TTask &t) { StartScheduled(t); });
}

void SetWindowStateRefresh(std::function<void()> refresh) { g_refresh = std::move(refresh); }

void RefreshWindowState()
{
    if (g_refresh)
        g_refresh();
}

bool IsDue(const TTask &task, const TTaskScheduleItem &item, double now)
{
    if (!item.Enabled)
        return false;
    const double next = item.NextRun(task);
    switch (item.Kind) {
    case skMinutelly:
    case skHourly:
    case skDaily:
    case skWeekly:
    case skMonthly: return CompareDateTimes(now, next) >= 0;
    case skOnce: {
        const QDate day = DateFromDateTime(next);
        // A one-time item is due only on its own day, from its time on, and only if the task has
        // not run that day. Set for 14:00, it is due at 18:00 the same day but no longer the next
        // morning, and a LastRun lying in the future blocks it.
        return CompareDateTimes(now, next) >= 0 && DateFromDateTime(task.LastRun) != day
               && CompareDateTimes(task.LastRun, now) <= 0 && DateFromDateTime(now) == day;
    }
    // These kinds have no clock time to compare; the StartOn functions below handle them.
    case skAtSystemStartup:
    case skAtProgramStartup:
    case skAtSystemShutdown: return false;
    }
    return false;
}

void StartScheduled(TTask &task)
{
    if (Settings().DisableScheduler) {
        // The skipped start is recorded as a run, so a one-time item, for example, is not due
        // again on the next tick and the warning is not repeated all day.
        task.LastRun = NowDateTime();
        logLine(task, lkWarning,
                QStringLiteral(
                    "Task start time skipped because of disabled scheduler! Click \"Disable Scheduler\" "
                    "on the toolbar to resume scheduling in future."));
        RefreshWindowState();
        return;
    }
    Start(task, false);
}

void CheckSchedule(TTask &task)
{
    // Index-based: starting the task may change nothing in its list, but stay safe anyway.
    for (size_t i = 0; i < task.Schedules.size(); ++i) {
        // Copied, so the item stays valid should a start change the task's list. The clock is also
        // read afresh for each item, as an earlier start may have taken time.
        const TTaskScheduleItem item = task.Schedules[i];
        const double now = NowDateTime();
        if (!IsDue(task, item, now))
            continue;
        const double next = item.NextRun(task);
        // The difference in days becomes whole seconds; the tiny addition keeps rounding errors
        // from turning 61 into 60. A run 60.9 seconds late gives 60 and still starts, while one 61
        // seconds late is skipped if the task asks for it.
        const double lateSeconds = std::floor((now - next) * 86400.0 + 1e-6);
        if (task.ScheduleSkipMissed && lateSeconds > 60) {
            task.LastRun = now;
            logLine(task, lkWarning,
                    LangStr(QStringLiteral(
                                "Skipping run time as per Task Properties - scheduled run was at least "
                                "60 seconds late."),
                            QStringLiteral("strTaskTypesScheduleSkipMissed")));
            RefreshWindowState();
        } else {
            StartScheduled(task);
        }
    }
}

void StartOnSystemStartup(TTask &task)
{
    if (busy(task))
        return;
    const TTaskScheduleItem *item = lastEnabledItem(task, skAtSystemStartup);
    if (!item)
        return;
    // The wait shares the task's single delay timer, so arming it drops whatever delayed action
    // was pending.
    if (item->AtSystemStartupWait)
        armDelay(task, item->AtSystemStartupWaitSecValue, [](TTask &t) { StartScheduled(t); });
    else
        StartScheduled(task);
}

void StartOnProgramStartup(TTask &task)
{
    if (busy(task))
        return;
    const TTaskScheduleItem *item = lastEnabledItem(task, skAtProgramStartup);
    if (!item)
        return;
    if (item->AtProgramStartupWait)
        armDelay(task, item->AtProgramStartupWaitSecValue, [](TTask &t) { StartScheduled(t); });
    else
        StartScheduled(task);
}

void StartOnSystemShutdown(TTask &task)
{
    if (busy(task))
        return;
    const TTaskScheduleItem *item = lastEnabledItem(task, skAtSystemShutdown);
    if (!item)
        return;
    // Armed before the start, so the time the start itself takes counts towards the limit. When it
    // runs out, the task is stopped.
    if (item->SystemShutdownLimitExecTime)
        armDelay(task, item->SystemShutdownMaxSec, [](TTask &t) { Stop(t); });
    StartScheduled(task);
}

bool ResetErrorFlags(TMainData &data)
{
    bool cleared = false;
    const double now = NowDateTime();
    for (const auto &t : data.Tasks()) {
        TTask &task = *t;
        if (!task.ErrorFlag || !task.FlagAutoReset)
            continue;
        double unit = 0;
        switch (task.FlagAutoResetUnit) {
        case ertuSeconds: unit = 1.0 / 86400.0; break;
        case ertuMinutes: unit = 1.0 / 1440.0; break;
        case ertuHours: unit = 1.0 / 24.0; break;
        case ertuDays: unit = 1.0; break;
        }
        // Thirty minutes give 30 * 1/1440, about 0.0208 days after the flag was set. A unit
        // outside the four cases leaves the deadline at 0, so the flag is cleared at the next
        // check.
        const double deadline = unit > 0 ? task.ErrorFlagTime + task.FlagAutoResetValue * unit : 0;
        if (CompareDateTimes(now, deadline) >= 0) {
            task.ErrorFlag = false;
            task.ErrorFlagTime = 0;
            cleared = true;
        }
    }
    return cleared;
}

void CheckSchedules(TMainData &data)
{
    forEachTask(data, [](TTask &t) { CheckSchedule(t); });
}

void StartByName(TMainData &data, const QString &name, bool manual)
{
    // Names need not be unique here: every idle task with this name is started, unlike StartById,
    // which takes the one task FindById returns.
    forEachTask(data, [&](TTask &t) {
        if (t.Name == name && !t.Running)
            Start(t, manual);
    });
}

void StartById(TMainData &data, const QString &id, bool manual)
{
    if (TTask *t = data.FindById(id); t && !t->Running)
        Start(*t, manual);
}

void StartGroup(TMainData &data, const QString &group, bool manual)
{
    forEachTask(data, [&](TTask &t) {
        if (data.InGroup(&t, group) && !t.Running)
            Start(t, manual);
    });
}

void StartAll(TMainData &data, bool manual)
{
    forEachTask(data, [&](TTask &t) {
        if (!t.Running)
            Start(t, manual);
    });
}

void StopGroup(TMainData &data, const QString &group)
{
    forEachTask(data, [&](TTask &t) {
        if (data.InGroup(&t, group) && t.Running)
            Stop(t);
    });
}

void PauseGroup(TMainData &data, const QString &group)
{
    forEachTask(data, [&](TTask &t) {
        // Unlike StopGroup, this does not ask whether the task is running.
        if (data.InGroup(&t, group))
            SetSuspended(t, true);
    });
}

void ApplyGlobalSuspend(TMainData &data)
{
    const bool suspend = Settings().Suspend;
    // Running alone is not enough, since the call goes to the worker, which may be null.
    for (const auto &t : data.Tasks())
        if (t->Running && t->Worker)
            t->Worker->SetSuspended(suspend);
}

void StartAllOnSystemStartup(TMainData &data)
{
    forEachTask(data, [](TTask &t) {
        if (!t.Running)
            StartOnSystemStartup(t);
    });
}

void StartAllOnProgramStartup(TMainData &data)
{
    forEachTask(data, [](TTask &t) {
        if (!t.Running)
            StartOnProgramStartup(t);
    });
}

void StartAllOnSystemShutdown(TMainData &data)
{
    forEachTask(data, [](TTask &t) {
        if (!t.Running)
            StartOnSystemShutdown(t);
    });
}

QString CurrentHardwareProfile() { return QString(); }

TScheduler::TScheduler(TMainData *data, QObject *parent)
    : QObject(parent)
    , m_data(data)
{
    m_timer.setInterval(TickMs);
    connect(&m_timer, &QTimer::timeout, this, &TScheduler::Tick);
}

void TScheduler::Tick()
{
    if (!m_data)
        return;
    // Comes before the startup pause and the schedule check: flags expire during the pause too,
    // and a task freed here can start in the same tick.
    if (ResetErrorFlags(*m_data))
        RefreshWindowState();
    if (StartedAtSystemStartup && Settings().SchedulePauseUse) {
        StartupPauseTicks += TickMs / 1000;
        // With a pause of 2 minutes, schedules are held until the count passes 120. Returning here
        // also keeps the idle count below from advancing, so the program does not ask to exit
        // during the pause.
        if (StartupPauseTicks <= Settings().SchedulePauseMin * 60)
            return;
    }
    CheckSchedules(*m_data);
    if (ExitWhenIdle) {
        // Any running task sets the count back to zero, so only an unbroken idle stretch leads to
        // the exit request. Checked after CheckSchedules, so that a task just started can count as
        // running.
        if (m_data->AnyRunning(TMainData::AllTasksCaption()))
            IdleTicks = 0;
        else
            ++IdleTicks;
        if (IdleTicks > IdleExitTicks)
            emit exitRequested();
    }
}
