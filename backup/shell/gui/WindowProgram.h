#pragma once
// The window program's part of start-up: splash, main window, tray icon, the alert dialog
// and tray balloons, and the session manager's log-off request. main() makes one of these
// when it runs with windows, hands its Ui() to the program shell and calls Start.

#include "backup/alerts/gui/AlertDialogPresenter.h"
#include "backup/shell/gui/GuiShellUi.h"

#include <QStringList>

#include <memory>

class TAlerter;
class TMainData;
class TMainWindow;
class TProgramShell;
class TTrayBalloonSink;
class TTrayIcon;

// Whether windows can be shown: a display can be opened (or Qt was told to draw offscreen).
bool WindowProgramAvailable();

class TWindowProgram
{
public:
    TWindowProgram(TMainData &data, TAlerter &alerter);
    ~TWindowProgram();

    TShellUi &Ui() { return m_ui; }
    // Runs the window half of start-up; `params` are the process's own switches, handled once
    // when the main window is up (`handOver` is their command-line text).
    void Start(TProgramShell &shell, const QStringList &params, const QString &handOver);
    TMainWindow *MainWindow() const { return m_window.get(); }

private:
    TMainData &m_data;
    TAlerter &m_alerter;
    TGuiShellUi m_ui;
    TAlertDialogPresenter m_presenter;
    std::unique_ptr<TMainWindow> m_window;
    std::unique_ptr<TTrayIcon> m_tray;
    std::unique_ptr<TTrayBalloonSink> m_balloons;
};
