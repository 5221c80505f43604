#pragma once
// The notification-area icon and its menu: Show (default), Hide, Pause all Tasks, Help
// Contents, About Brackenhold..., Exit. Double-click shows the main window.

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject *parent = nullptr);
    ~TTrayIcon() override;

    QSystemTrayIcon *Icon() const { return m_icon; }
    QMenu *Menu() const { return m_menu; }
    // Visible unless StartupHideTrayIcon; never shown where the desktop has no tray.
    void ApplyVisibility();
    // Ticks "Pause all Tasks" by the Suspend setting.
    void UpdateState();

    QAction *show = nullptr;
    QAction *hide = nullptr;
    QAction *suspend = nullptr;
    QAction *help = nullptr;
    QAction *about = nullptr;
    QAction *exit = nullptr;

signals:
    void showRequested();
    void hideRequested();
    void suspendToggled();
    void helpRequested();
    void aboutRequested();
    void exitRequested();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
};
