#pragma once
// The running program without its windows: command-line processing, closing and exiting,
// log-off, and saving everything. The window program plugs its main window and tray icon in
// through TShellUi; the headless program uses TShellUi as it is.

#include "backup/scheduling/Scheduler.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class TMainData;
class TShellUi;
class TEventStarts;

class TProgramShell : public QObject
{
    Q_OBJECT
public:
    TProgramShell(TMainData &data, TShellUi &ui, QObject *parent = nullptr);
    ~TProgramShell() override;

    TScheduler &Scheduler() { return m_scheduler; }
    // Disk arrivals, folder watchers and hot keys (the window program re-arms them after its
    // task dialog and Preferences).
    TEventStarts &EventStarts() { return *m_events; }

    // Parses and executes a command line whose first token is the program path.
    void ProcessCommandLine(const QString &text);

    // The close button, Task > Exit and "/EXIT": exit after ConfirmExit when
    // StartupShutDownAtClose is set or an exit was asked for, else hide into the tray. Without
    // windows there is nothing to hide into: the program exits.
    void Close();
    // Tray "Exit".
    void RequestExit();
    // "/EXITNOW" and the idle exit: end the event loop at once, no confirmation.
    void ExitNow();
    // Log-off or shutdown (SIGTERM, SIGHUP, the session manager): save everything, start the
    // shutdown tasks, wait while any task runs, then exit.
    void LogOff();

    // Stops the scheduler, stops running tasks and waits for their workers to end, releases
    // the language file and saves settings, groups and tasks. Run once, after the event loop.
    void Shutdown();
    // Settings, groups and tasks. False (with the reason in `error`) when a save failed.
    bool SaveAllSettings(QString *error = nullptr);

    bool Exiting() const { return m_exiting; }

    // Another process changed the settings store (brackenholdctl import, say): save what this
    // program changed itself, then read settings, groups and tasks again. A task that is
    // running keeps its settings until it has ended; it is read again then.
    void ReloadStore();

signals:
    void quitRequested();

private:
    void WaitWhileRunning();
    // The reload left over by busy tasks, once none is running or being edited.
    void RetryReload();
    bool AnyTaskBusy() const;

    TMainData &m_data;
    TShellUi &m_ui;
    TScheduler m_scheduler;
    std::unique_ptr<TEventStarts> m_events;
    QTimer m_reloadRetry;
    bool m_exiting = false;
    bool m_shutDown = false;
};
