// The notification module: desktop notifications over the D-Bus session bus, and the
// module's one exported function (see NotificationBus.h).
#include "backup/alerts/NotificationBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

class TSessionNotificationBus : public TNotificationBus
{
public:
    bool Connected() override { return QDBusConnection::sessionBus().isConnected(); }

    void Notify(const QString &icon, const QString &summary, const QString &body, uchar urgency,
                int expireMs) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage msg = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgency));
        msg << QStringLiteral("Brackenhold") << uint(0) << icon << summary << body << QStringList() << hints
            << expireMs;
        msg.setAutoStartService(true);
        bus.send(msg); // the reply (notification id) is not needed
    }
};

} // namespace

extern "C" Q_DECL_EXPORT TNotificationBus *CreateNotificationBus() { return new TSessionNotificationBus; }
