// A stand-in for the system's disk service (UDisks2), which this machine lacks, on a private
// message bus: it knows one device name, opens an image file for it as OpenForBackup does for a
// device (read-only, the descriptor passed over the bus), and refuses a second name as polkit
// refuses a user who is not authorized.
//   udisks_standin BUS-ADDRESS DEVICE IMAGE REFUSED-DEVICE
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kBlocks = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");

class Manager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Manager")
public:
    Manager(const QString &device, const QString &refused)
        : m_device(device)
        , m_refused(refused)
    {
    }

public slots:
    QList<QDBusObjectPath> ResolveDevice(const QVariantMap &devspec, const QVariantMap &)
    {
        const QString path = devspec.value(QStringLiteral("path")).toString();
        if (path == m_device)
            return {QDBusObjectPath(kBlocks + QStringLiteral("held"))};
        if (path == m_refused)
            return {QDBusObjectPath(kBlocks + QStringLiteral("refused"))};
        return {};
    }

private:
    QString m_device, m_refused;
};

class Block : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Block")
public:
    explicit Block(const QString &image)
        : m_image(image)
    {
    }

public slots:
    QDBusUnixFileDescriptor OpenForBackup(const QVariantMap &)
    {
        if (m_image.isEmpty()) {
            sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"),
                           QStringLiteral("Not authorized to perform operation"));
            return {};
        }
        const int fd = ::open(QFile::encodeName(m_image).constData(), O_RDONLY | O_CLOEXEC);
        QDBusUnixFileDescriptor handed(fd); // keeps its own duplicate
        if (fd >= 0)
            ::close(fd);
        return handed;
    }

private:
    QString m_image;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("standin"));
    Manager manager(args[2], args[4]);
    Block held(args[3]);
    Block refused{QString()};
    const bool ok =
        bus.isConnected()
        && bus.registerObject(QStringLiteral("/org/freedesktop/UDisks2/Manager"), &manager,
                              QDBusConnection::ExportAllSlots)
        && bus.registerObject(kBlocks + QStringLiteral("held"), &held, QDBusConnection::ExportAllSlots)
        && bus.registerObject(kBlocks + QStringLiteral("refused"), &refused, QDBusConnection::ExportAllSlots)
        && bus.registerService(QStringLiteral("org.freedesktop.UDisks2"));
    QTextStream(stdout) << (ok ? "ready" : "failed") << Qt::endl;
    return ok ? app.exec() : 1;
}

#include "udisks_standin.moc"
