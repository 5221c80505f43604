#pragma once
// What the shell asks of the window program: the main window, the tray icon, the exit
// question, the About window, help and error boxes.

#include "backup/shell/ShellUi.h"

#include <QPointer>

class TMainWindow;
class TTrayIcon;

class TGuiShellUi : public TShellUi
{
public:
    void SetWindows(TMainWindow *window, TTrayIcon *tray);

    bool HasWindows() const override { return true; }
    void ShowMainWindow() override;
    void HideMainWindow() override;
    void ApplyTrayIconVisibility() override;
    void ShowAboutBox() override;
    bool ConfirmExit() override;
    void ShowError(const QString &caption, const QString &text) override;
    void OpenHelpTopic(const QString &topic) override;
    void StoreWindowSettings() override;
    // The task list, the command states and the tray menu after starts, stops and reloads.
    void RefreshWindows();

private:
    QPointer<TMainWindow> m_window;
    TTrayIcon *m_tray = nullptr;
};
