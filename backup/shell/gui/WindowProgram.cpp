/*
 * Decides whether windows can be used, then creates the main window and tray icon and wires them
 * to the program shell, the alerter and the task threads. Start does the construction and
 * registers callbacks; a one-shot timer finishes start-up once the event loop runs, and a
 * repeating timer watches for runs starting or ending. The destructor withdraws what was
 * registered outside this object.
 */
#include "backup/shell/gui/WindowProgram.h"

#include "backup/alerts/Alerter.h"
#include "backup/alerts/gui/TrayBalloonSink.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/Scheduler.h"
#include "backup/shell/ProgramShell.h"
#include "backup/shell/gui/HelpOpener.h"
#include "backup/shell/gui/MainWindow.h"
#include "backup/shell/gui/SplashWindow.h"
#include "backup/shell/gui/TrayIcon.h"
#include "backup/tasks/MainData.h"

#include <QApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include <X11/Xlib.h>

#include <cstdlib>

bool WindowProgramAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return true;
    // A Wayland session needs no X server, so it is accepted untested, unless the platform setting
    // forces xcb; then the X display is tried as usual.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !platform.startsWith("xcb"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // DISPLAY may name a server that cannot be reached, so a trial connection is made.
    // QApplication would end the process if it failed to connect itself.
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

// ShowProgress is a free function with no object to carry, so it finds the window through this
// pointer, which is null while no window program is started.
static TMainWindow *g_progressWindow = nullptr;

static void ShowProgress(TTaskThread *)
{
    if (g_progressWindow)
        g_progressWindow->UpdateStatusBar();
}

TWindowProgram::TWindowProgram(TMainData &data, TAlerter &alerter)
    : m_data(data)
    , m_alerter(alerter)
{
}

TWindowProgram::~TWindowProgram()
{
    // The members are destroyed after this body, so every outside holder of a pointer to the
    // window, tray, presenter or balloons is cleared first.
    TTaskThread::SetProgressObserver(nullptr);
    g_progressWindow = nullptr;
    SetWindowStateRefresh(nullptr);
    m_alerter.SetPresenter(nullptr);
    m_alerter.SetTrayBalloons(nullptr);
    m_ui.SetWindows(nullptr, nullptr);
}

void TWindowProgram::Start(TProgramShell &shell, const QStringList &params, const QString &handOver)
{
    QApplication::setWindowIcon(QIcon());
    if (Settings().StartupShowSplash) {
        auto *splash = new TSplashWindow;
        splash->show();
        // Lets the splash paint now, because the event loop is not yet serving it while the main
        // window is being built.
        QApplication::processEvents();
    }

    m_tray = std::make_unique<TTrayIcon>();
    m_window = std::make_unique<TMainWindow>(m_data, shell, m_ui);
    m_ui.SetWindows(m_window.get(), m_tray.get());
    QApplication::setWindowIcon(m_window->windowIcon());

    TTrayIcon *tray = m_tray.get();
    QObject::connect(tray, &TTrayIcon::showRequested, tray, [this] { m_ui.ShowMainWindow(); });
    QObject::connect(tray, &TTrayIcon::hideRequested, tray, [this] { m_window->hide(); });
    // Clicking a checkable entry flips its tick by itself, so after the toggle the tick is set
    // again from the setting, whatever ToggleSuspend decided.
    QObject::connect(tray, &TTrayIcon::suspendToggled, tray, [this] {
        m_window->ToggleSuspend();
        m_tray->UpdateState();
    });
    QObject::connect(tray, &TTrayIcon::helpRequested, tray,
                     [] { HelpOpener::Open(QString::fromLatin1(HelpOpener::ContentsTopic)); });
    QObject::connect(tray, &TTrayIcon::aboutRequested, tray, [this] { m_ui.ShowAboutBox(); });
    QObject::connect(tray, &TTrayIcon::exitRequested, tray, [&shell] { shell.RequestExit(); });
    QObject::connect(m_window.get(), &TMainWindow::aboutRequested, m_window.get(),
                     [this] { m_ui.ShowAboutBox(); });
    QObject::connect(m_window.get(), &TMainWindow::helpRequested, m_window.get(),
                     [](const QString &topic) { HelpOpener::Open(topic); });
    m_tray->ApplyVisibility();

    // Alerts: the dialog for dialog alerts, balloons at the tray icon (desktop notifications
    // where there is no notification area).
    m_alerter.SetPresenter(&m_presenter);
    // The sink is built on the tray's icon, so the tray must exist by now.
    m_balloons = std::make_unique<TTrayBalloonSink>(m_tray->Icon());
    m_alerter.SetTrayBalloons(m_balloons.get());

    SetWindowStateRefresh([this] { m_ui.RefreshWindows(); });
    // A worker's end is seen here: when a run starts or ends (also one that started and
    // ended between two looks), the list, the commands and the tray menu are brought up to date.
    auto *runWatch = new QTimer(m_window.get());
    runWatch->setInterval(200);
    QObject::connect(runWatch, &QTimer::timeout, m_window.get(),
                     [this, running = -1, finished = -1]() mutable {
                         const int nowRunning = TTaskThread::RunningTaskCount();
                         const int nowFinished = TTaskThread::FinishedRunCount();
                         if (nowRunning != running || nowFinished != finished) {
                             running = nowRunning;
                             finished = nowFinished;
                             m_ui.RefreshWindows();
                         }
                     });
    runWatch->start();
    // Set before the observer is registered, so the first report already finds the window.
    g_progressWindow = m_window.get();
    TTaskThread::SetProgressObserver(&ShowProgress);

    // Log-off or shutdown through the session manager: the exit question decides, then
    // everything is saved and the shutdown tasks run.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, m_window.get(),
                     [this, &shell](QSessionManager &m) {
                         // Without permission to interact no question may be shown, and the
                         // log-off goes straight ahead. When it was granted, release hands the
                         // interaction back to the session manager before the answer is acted on;
                         // a refusal cancels the shutdown and skips LogOff.
                         if (m.allowsInteraction()) {
                             const bool ok = m_ui.ConfirmExit();
                             m.release();
                             if (!ok) {
                                 m.cancel();
                                 return;
                             }
                         }
                         shell.LogOff();
                     });

    // The one-shot start-up step: show the window, or stay in the notification area.
    QTimer::singleShot(100, m_window.get(), [this, &shell, params, handOver] {
        // Without a tray a hidden window could not be brought back from there, so it is shown
        // despite the setting.
        if (Settings().StartupRunMinimized && QSystemTrayIcon::isSystemTrayAvailable())
            m_window->hide();
        else
            m_ui.ShowMainWindow();
        // The program's own switches replace the start-up tasks: params only decides which way to
        // go, and handOver is what gets processed.
        if (params.isEmpty())
            StartAllOnProgramStartup(m_data);
        else
            shell.ProcessCommandLine(handOver);
    });
}
