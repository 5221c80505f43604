#include "backup/alerts/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace {

// Whether a session bus can exist at all. Asking Qt for the bus starts its connection thread,
// which a short-lived program without a session (cron, a server shell) has no use for.
bool sessionBusAddressKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

bool TDesktopNotifier::Available() const
{
    return sessionBusAddressKnown() && QDBusConnection::sessionBus().isConnected();
}

int TDesktopNotifier::ExpireMs(int timeout)
{
    return timeout > 0 ? timeout * 1000 : -1; // -1: the server's default
}

void TDesktopNotifier::ShowBalloon(const QString &title, const QString &text, TBalloonIcon icon, int timeout)
{
    if (!sessionBusAddressKnown())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QString iconName;
    uchar urgency = 1;
    switch (icon) {
    case TBalloonIcon::None: break;
    case TBalloonIcon::Information: iconName = QStringLiteral("dialog-information"); break;
    case TBalloonIcon::Warning: iconName = QStringLiteral("dialog-warning"); break;
    case TBalloonIcon::Error:
        iconName = QStringLiteral("dialog-error");
        urgency = 2;
        break;
    }
    // Servers may render the body as markup; log lines are plain text.
    QString body = text;
    body.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));

    QDBusMessage msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgency));
    msg << QStringLiteral("Brackenhold") << uint(0) << iconName << title << body << QStringList() << hints
        << ExpireMs(timeout);
    msg.setAutoStartService(true);
    bus.send(msg); // the reply (notification id) is not needed
}
