#pragma once
// Balloons as freedesktop desktop notifications over the D-Bus session bus, for runs without
// a notification-area icon. Calls are asynchronous: a missing or slow notification server
// never holds the caller. The D-Bus code lives in the notification module
// (<program folder>/../lib/brackenhold/brackenhold-notify.so), loaded when the first balloon
// is due and a session bus address is known; a program that shows none never loads it.

#include "backup/alerts/BalloonSink.h"

#include <QString>

class TDesktopNotifier : public TBalloonSink
{
public:
    bool Available() const override; // a session bus is connected
    void ShowBalloon(const QString &title, const QString &text, TBalloonIcon icon, int timeout) override;

    // The time-out value counts seconds: 10 shows the notification for 10 seconds.
    static int ExpireMs(int timeout);
};
