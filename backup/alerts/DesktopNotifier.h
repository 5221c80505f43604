#pragma once
// Balloons as freedesktop desktop notifications over the D-Bus session bus, for runs without
// a notification-area icon. Calls are asynchronous: a missing or slow notification server
// never holds the caller.

#include "backup/alerts/BalloonSink.h"

class TDesktopNotifier : public TBalloonSink
{
public:
    bool Available() const override; // a session bus is connected
    void ShowBalloon(const QString &title, const QString &text, TBalloonIcon icon, int timeout) override;

    // The time-out value counts seconds: 10 shows the notification for 10 seconds.
    static int ExpireMs(int timeout);
};
