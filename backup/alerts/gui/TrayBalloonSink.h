#pragma once
// Balloons at the program's notification-area icon.

#include "backup/alerts/BalloonSink.h"

#include <QPointer>

class QSystemTrayIcon;

class TTrayBalloonSink : public TBalloonSink
{
public:
    explicit TTrayBalloonSink(QSystemTrayIcon *icon);
    // True while the icon exists and the desktop has a notification area. A hidden icon still
    // counts: its balloons are requested and not seen.
    bool Available() const override;
    // The time-out value counts seconds.
    void ShowBalloon(const QString &title, const QString &text, TBalloonIcon icon, int timeout) override;

private:
    QPointer<QSystemTrayIcon> m_icon;
};
