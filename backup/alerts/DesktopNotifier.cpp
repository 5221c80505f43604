#include "backup/alerts/DesktopNotifier.h"

#include "backup/alerts/NotificationBus.h"
#include "backup/alerts/ProgramModule.h"

#include <QFileInfo>

namespace {

// Whether a session bus can exist at all. Loading the module and asking Qt for the bus starts
// its connection thread, which a short-lived program without a session (cron, a server shell)
// has no use for.
bool sessionBusAddressKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

TNotificationBus *loadModule()
{
    using Factory = TNotificationBus *(*)();
    const auto create = reinterpret_cast<Factory>(LoadProgramModule(
        QLatin1StringView("brackenhold-notify.so"), BH_NOTIFICATION_BUS_FACTORY, "notification"));
    return create ? create() : nullptr;
}

// The session bus, once a session bus address is known: the module is loaded by the first
// caller, once; nullptr when it cannot be.
TNotificationBus *sessionBus()
{
    if (!sessionBusAddressKnown())
        return nullptr;
    static TNotificationBus *const bus = loadModule();
    return bus;
}

} // namespace

bool TDesktopNotifier::Available() const
{
    TNotificationBus *bus = sessionBus();
    return bus && bus->Connected();
}

int TDesktopNotifier::ExpireMs(int timeout)
{
    return timeout > 0 ? timeout * 1000 : -1; // -1: the server's default
}

void TDesktopNotifier::ShowBalloon(const QString &title, const QString &text, TBalloonIcon icon, int timeout)
{
    TNotificationBus *bus = sessionBus();
    if (!bus)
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
    bus->Notify(iconName, title, body, urgency, ExpireMs(timeout));
}
