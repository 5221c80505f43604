#pragma once
// What carries desktop notifications: the D-Bus session bus behind one interface, so that the
// programs load Qt D-Bus (and libdbus with it) only when the first balloon is due. The
// notification's texts are made by TDesktopNotifier; a bus only sends them.

#include <QString>

class TNotificationBus
{
public:
    virtual ~TNotificationBus() = default;

    // Whether the session bus is connected (connecting on the first call).
    virtual bool Connected() = 0;
    // One org.freedesktop.Notifications.Notify call, sent without waiting for its reply.
    // `urgency` is the hint's value (0 low, 1 normal, 2 critical); `expireMs` -1 leaves the
    // time to the server.
    virtual void Notify(const QString &icon, const QString &summary, const QString &body, uchar urgency,
                        int expireMs) = 0;
};

// The name under which the notification module exports its factory: a C function taking
// nothing and returning a new TNotificationBus that lives as long as the process.
#define BH_NOTIFICATION_BUS_FACTORY "CreateNotificationBus"
