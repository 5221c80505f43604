/*
 * Maps balloon requests to the system tray icon, which it watches through a QPointer and does not
 * own.
 */
#include "backup/alerts/gui/TrayBalloonSink.h"

#include <QSystemTrayIcon>

TTrayBalloonSink::TTrayBalloonSink(QSystemTrayIcon *icon)
    : m_icon(icon)
{
}

bool TTrayBalloonSink::Available() const { return m_icon && QSystemTrayIcon::isSystemTrayAvailable(); }

void TTrayBalloonSink::ShowBalloon(const QString &title, const QString &text, TBalloonIcon icon, int timeout)
{
    if (!m_icon)
        return;
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
    switch (icon) {
    case TBalloonIcon::None: break;
    case TBalloonIcon::Information: kind = QSystemTrayIcon::Information; break;
    case TBalloonIcon::Warning: kind = QSystemTrayIcon::Warning; break;
    case TBalloonIcon::Error: kind = QSystemTrayIcon::Critical; break;
    }
    // Qt wants milliseconds: 5 becomes 5000, while zero or a negative value falls back to 10000,
    // ten seconds.
    m_icon->showMessage(title, text, kind, timeout > 0 ? timeout * 1000 : 10000);
}
