#pragma once
// What the program shell asks of its windows. The headless program uses this base, which
// shows nothing; the window program overrides it with the main window and the tray icon.

#include <QString>

class TShellUi
{
public:
    virtual ~TShellUi() = default;

    virtual bool HasWindows() const { return false; }
    // Restore the application and show the main window.
    virtual void ShowMainWindow() {}
    virtual void ApplyTrayIconVisibility() {}
    virtual void ShowAboutBox() {}
    // The exit confirmation; true when the exit may go ahead.
    virtual bool ConfirmExit() { return true; }
    // Hide into the notification area instead of exiting (close without StartupShutDownAtClose).
    virtual void HideMainWindow() {}
    virtual void ShowError(const QString &caption, const QString &text);
    virtual void OpenHelpTopic(const QString &topic);
    // Copies the window layout and selection into the settings before they are saved.
    virtual void StoreWindowSettings() {}
};
