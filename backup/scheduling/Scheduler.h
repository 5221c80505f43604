#pragma once
// The scheduler loop and the start rules that act on the whole collection: the 5-second tick,
// the due test and the missed-run rule, the event starts, the error-flag reset, global suspend
// and the group operations. Everything here runs on the GUI thread.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TMainData;
class TTask;
class TTaskScheduleItem;

// Called whenever the task list and the window state should be refreshed; the windows set it.
void SetWindowStateRefresh(std::function<void()> refresh);
void RefreshWindowState();

// ---- task operations ----
// Whether an enabled item is due at `now` by time (never for the event kinds).
bool IsDue(const TTask &task, const TTaskScheduleItem &item, double now);
void StartScheduled(TTask &task);
// Arms the task's delay timer to call StartScheduled after `seconds`; a later arming replaces it.
void ArmDelayedStart(TTask &task, int seconds);
void CheckSchedule(TTask &task);
void StartOnSystemStartup(TTask &task);
void StartOnProgramStartup(TTask &task);
void StartOnSystemShutdown(TTask &task);

// ---- collection operations; `group` is a group name or the "All Tasks" text ----
bool ResetErrorFlags(TMainData &data);
void CheckSchedules(TMainData &data);
void StartByName(TMainData &data, const QString &name, bool manual);
void StartById(TMainData &data, const QString &id, bool manual);
void StartGroup(TMainData &data, const QString &group, bool manual);
// Every task that is not running, whatever its group.
void StartAll(TMainData &data, bool manual);
void StopGroup(TMainData &data, const QString &group);
void PauseGroup(TMainData &data, const QString &group);
void ApplyGlobalSuspend(TMainData &data);
void StartAllOnSystemStartup(TMainData &data);
void StartAllOnProgramStartup(TMainData &data);
void StartAllOnSystemShutdown(TMainData &data);

// Friendly name of the current hardware profile: none exist on this platform.
QString CurrentHardwareProfile();

class TScheduler : public QObject
{
    Q_OBJECT
public:
    static constexpr int TickMs = 5000;
    static constexpr int IdleExitTicks = 30;

    explicit TScheduler(TMainData *data, QObject *parent = nullptr);

    void Start() { m_timer.start(); }
    void Stop() { m_timer.stop(); }
    bool IsActive() const { return m_timer.isActive(); }

    // One scheduler tick (the timer calls it; tests call it directly after moving the clock).
    void Tick();

    bool StartedAtSystemStartup = false;
    int StartupPauseTicks = 0; // elapsed seconds of the start-up pause
    bool ExitWhenIdle = false;
    int IdleTicks = 0;

signals:
    // The idle exit: end the program at once (settings are saved on the way out).
    void exitRequested();

private:
    TMainData *m_data;
    QTimer m_timer;
};
