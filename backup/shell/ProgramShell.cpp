/*
 * Carries out command-line actions, reloads the store after outside changes and takes the program
 * through its ways of ending. Close, ExitNow and LogOff mark the exit and emit quitRequested; the
 * saving and the wait for workers at the very end happen in Shutdown, which is to run after the
 * event loop. Two flags steer this: m_exiting records that an exit was asked for, m_shutDown that
 * Shutdown has begun. WaitWhileRunning dispatches events, so other slots can run in the middle of
 * LogOff and Shutdown.
 */
#include "backup/shell/ProgramShell.h"

#include "backup/config/Settings.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/EventStarts.h"
#include "backup/scheduling/TaskStart.h"
#include "backup/shell/CommandLine.h"
#include "backup/shell/ShellUi.h"
#include "backup/tasks/MainData.h"
#include "common/Language.h"

#include <QCoreApplication>
#include <QThread>

TProgramShell::TProgramShell(TMainData &data, TShellUi &ui, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_ui(ui)
    , m_scheduler(&data)
{
    connect(&m_scheduler, &TScheduler::exitRequested, this, &TProgramShell::ExitNow);
    // Single shot: the timer fires once per start, so RetryReload must start it again for as long
    // as a task is busy.
    m_reloadRetry.setSingleShot(true);
    m_reloadRetry.setInterval(1000);
    connect(&m_reloadRetry, &QTimer::timeout, this, &TProgramShell::RetryReload);
    m_events = std::make_unique<TEventStarts>(
        data, [this] { m_ui.ShowMainWindow(); },
        [this](const QString &text) {
            m_ui.ShowError(LangStr(QStringLiteral("Error"), QStringLiteral("strError")), text);
        });
}

TProgramShell::~TProgramShell() = default;

void TProgramShell::ReloadStore()
{
    // Shutdown releases m_events, which is used below, and dispatches events while it waits, so a
    // reload can still arrive then.
    if (m_shutDown)
        return;
    // This reload takes the place of a pending retry; the TasksBusy case starts the timer afresh
    // if one is still needed.
    m_reloadRetry.stop();
    QString error;
    // The save must come before LoadSettings, which would otherwise replace settings changed in
    // this program with the stored ones.
    if (!SaveSettings(&error))
        m_ui.ShowError(LangStr(QStringLiteral("Error"), QStringLiteral("strError")), error);
    LoadSettings();
    switch (m_data.Reload()) {
    case TMainData::ReloadResult::Done: break;
    case TMainData::ReloadResult::TasksBusy: m_reloadRetry.start(); break;
    case TMainData::ReloadResult::Failed:
        m_ui.ShowError(LangStr(QStringLiteral("Error"), QStringLiteral("strError")), m_data.ErrorString());
        break;
    }
    m_events->Rearm();
    RefreshWindowState();
}

void TProgramShell::RetryReload()
{
    // Saving and reading the whole store again every second while a task runs would only
    // find it busy again, and would hold up its worker, whose log lines pass through this
    // thread: the retry waits until no task is busy.
    if (AnyTaskBusy()) {
        m_reloadRetry.start();
        return;
    }
    ReloadStore();
}

bool TProgramShell::AnyTaskBusy() const
{
    // A task open for editing counts as busy too, so the retry also waits until its editing has
    // ended.
    for (const auto &t : m_data.Tasks())
        if (t->Running || t->Editing)
            return true;
    return false;
}

void TProgramShell::ProcessCommandLine(const QString &text)
{
    StartAllOnProgramStartup(m_data);
    // mid(1) drops the program path. A line with nothing else, such as a plain second start, just
    // shows the main window.
    const QStringList params = SplitCommandLine(text).mid(1);
    if (params.isEmpty()) {
        m_ui.ShowMainWindow();
        return;
    }
    using A = TCommandLineAction;
    for (const A &a : ParseCommandLineParameters(params)) {
        // The test is on m_shutDown, not m_exiting: actions that follow "/EXIT" or "/EXITNOW"
        // still run as long as Shutdown has not begun.
        if (m_shutDown)
            return;
        switch (a.kind) {
        case A::Help: m_ui.OpenHelpTopic(QStringLiteral("/files/commandlineoptions.html")); break;
        case A::Exit: Close(); break;
        case A::ExitNow: ExitNow(); break;
        case A::ExitWhenIdle: m_scheduler.ExitWhenIdle = true; break;
        case A::ShowAboutBox: m_ui.ShowAboutBox(); break;
        case A::RunAll: StartAll(m_data, false); break;
        case A::SystemStartup:
            m_scheduler.StartedAtSystemStartup = true;
            StartAllOnSystemStartup(m_data);
            break;
        case A::Icon:
            if (a.value == QLatin1String("ON"))
                Settings().StartupHideTrayIcon = false;
            else if (a.value == QLatin1String("OFF"))
                Settings().StartupHideTrayIcon = true;
            m_ui.ApplyTrayIconVisibility();
            break;
        case A::RunGroup: StartGroup(m_data, a.value, false); break;
        case A::RunTask: StartByName(m_data, a.value, false); break;
        case A::RunTaskById: StartById(m_data, a.value, false); break;
        case A::Suspend:
            if (a.value == QLatin1String("ON"))
                Settings().Suspend = true;
            else if (a.value == QLatin1String("OFF"))
                Settings().Suspend = false;
            ApplyGlobalSuspend(m_data);
            RefreshWindowState();
            break;
        case A::Silent:
            if (a.value == QLatin1String("ON"))
                TTask::SetSilentMode(true);
            else if (a.value == QLatin1String("OFF"))
                TTask::SetSilentMode(false);
            break;
        }
    }
}

void TProgramShell::Close()
{
    // Hiding needs all three conditions; if one fails, the close becomes an exit that ConfirmExit
    // can still refuse.
    if (m_ui.HasWindows() && !Settings().StartupShutDownAtClose && !m_exiting) {
        m_ui.HideMainWindow();
        return;
    }
    if (!m_ui.ConfirmExit())
        return;
    m_exiting = true;
    emit quitRequested();
}

void TProgramShell::RequestExit()
{
    // Set before the call, because Close would otherwise hide the window instead of exiting.
    m_exiting = true;
    Close();
}

void TProgramShell::ExitNow()
{
    m_exiting = true;
    emit quitRequested();
}

void TProgramShell::LogOff()
{
    // Saved before the shutdown tasks start, so the state is already stored if the process is
    // ended during the wait.
    SaveAllSettings();
    StartAllOnSystemShutdown(m_data);
    WaitWhileRunning();
    m_exiting = true;
    emit quitRequested();
}

void TProgramShell::WaitWhileRunning()
{
    // Keep serving the workers' blocking calls (log lines, alerts, end handlers).
    while (m_data.AnyRunning(TMainData::AllTasksCaption()) || TTaskThread::RunningTaskCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents returns early when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(10);
    }
}

void TProgramShell::Shutdown()
{
    if (m_shutDown)
        return;
    // Set before anything waits: events dispatched by WaitWhileRunning may call ReloadStore or
    // Shutdown again, and both return at once on this flag.
    m_shutDown = true;
    // The scheduler and the event starts go first, so that they start no new task while the
    // running ones are being stopped. EventStarts() must not be called after the reset, as it
    // dereferences m_events.
    m_scheduler.Stop();
    m_events.reset();
    // A worker must not be cut off in the middle of a copy: ask each to stop and let it end
    // (it removes its temporary files and logs the abort) before saving.
    for (const auto &t : m_data.Tasks())
        if (t->Running)
            Stop(*t);
    WaitWhileRunning();
    ReleaseLanguageFile();
    QString error;
    if (!SaveAllSettings(&error))
        m_ui.ShowError(LangStr(QStringLiteral("Error"), QStringLiteral("strError")), error);
}

bool TProgramShell::SaveAllSettings(QString *error)
{
    // Comes before both saves, so that whatever it puts into the settings is written with them.
    m_ui.StoreWindowSettings();
    bool ok = m_data.SaveAll();
    if (!ok && error)
        *error = m_data.ErrorString();
    QString settingsError;
    // Tried even when saving the tasks failed. If both fail, the caller gets the settings error,
    // which overwrites the first text.
    if (!SaveSettings(&settingsError)) {
        ok = false;
        if (error)
            *error = settingsError;
    }
    return ok;
}
