/*
 * Obtains an open descriptor for a device from the UDisks2 service. OpenForBackup has
 * BlockObjectOf translate the device path into the service's object path, calls that object, and
 * duplicates the descriptor in the answer. Both steps wait in a nested event loop, so other
 * handlers of the program can run before they return.
 */
#include "recovery/UDisksOpener.h"

#include "recovery/MessageFormat.h"

#include "common/Language.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QFileInfo>

#include <fcntl.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");

// The answer to a call, with the event loop running meanwhile (polkit may wait for a password).
QDBusMessage Call(const QDBusMessage &call, int timeoutMs)
{
    QDBusPendingCallWatcher watcher(QDBusConnection::systemBus().asyncCall(call, timeoutMs));
    // A call that is already finished, for instance because it failed at once, needs no loop.
    // Otherwise a timeout also ends the wait, as it completes the call with an error reply.
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return watcher.reply();
}

QString Refusal(const QString &device, const QDBusMessage &reply)
{
    // Both names mean that nobody owns the service name on the bus; for other errors the reply's
    // own message is shown.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return LangStr("The disk service UDisks2 is not running on this system.", "strUDisksAbsent");
    return FormatMessage(LangStr("UDisks2 did not open %s: %s", "strUDisksRefused"),
                         {device, reply.errorMessage()});
}

// UDisks names block objects after the device with every byte outside [A-Za-z0-9] as _xx.
QString EscapedObjectName(const QString &name)
{
    // Works on UTF-8 bytes, not characters: dm-0 becomes dm_2d0.
    QString out;
    for (const char c : name.toUtf8()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

// An empty result means failure, with the reason in error, which must not be null here. When the
// service names several objects, the first is taken.
QString TUDisksOpener::BlockObjectOf(const QString &device, QString *error)
{
    QDBusMessage resolve = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
        QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"));
    resolve << QVariantMap{{QStringLiteral("path"), device}} << QVariantMap();
    // This limit is separate from the caller's timeoutMs, which covers only the later open call,
    // so the whole operation can take longer than timeoutMs.
    const QDBusMessage reply = Call(resolve, 30000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
        if (paths.isEmpty()) {
            *error = FormatMessage(LangStr("UDisks2 does not know the device %s.", "strUDisksUnknownDevice"),
                                   {device});
            return QString();
        }
        return paths.constFirst().path();
    }
    // Before UDisks 2.7.3 there is no ResolveDevice; the object is named after the device.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        return QStringLiteral("/org/freedesktop/UDisks2/block_devices/")
               + EscapedObjectName(QFileInfo(device).fileName());
    *error = Refusal(device, reply);
    return QString();
}

int TUDisksOpener::OpenForBackup(const QString &device, QString *error, int timeoutMs)
{
    // Collected locally because the caller may pass a null error, while BlockObjectOf needs a
    // string to write to.
    QString why;
    int fd = -1;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        why = LangStr("There is no system message bus, so the disk service UDisks2 cannot be asked.",
                      "strUDisksNoBus");
    } else if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        // Tested before any call, since otherwise the user might be asked for a password for a
        // file that cannot be handed over.
        why = LangStr("The system message bus cannot pass open files.", "strUDisksNoFdPassing");
    } else if (const QString object = BlockObjectOf(device, &why); !object.isEmpty()) {
        QDBusMessage open =
            QDBusMessage::createMethodCall(kService, object, QStringLiteral("org.freedesktop.UDisks2.Block"),
                                           QStringLiteral("OpenForBackup"));
        open << QVariantMap();
        const QDBusMessage reply = Call(open, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            why = Refusal(device, reply);
        } else {
            const auto handed = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            // The reply object closes its own descriptor when it is destroyed, so the caller gets
            // a duplicate. Close-on-exec keeps that duplicate from programs started later.
            fd = handed.isValid() ? ::fcntl(handed.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
            if (fd < 0)
                why = FormatMessage(LangStr("UDisks2 did not open %s: %s", "strUDisksRefused"),
                                    {device, LangStr("no open file came back", "strUDisksNoFile")});
        }
    }
    // On success why is still empty, so an old message in error is cleared.
    if (error)
        *error = why;
    return fd;
}
