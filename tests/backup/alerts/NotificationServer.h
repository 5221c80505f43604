#pragma once
// A private D-Bus session bus (dbus-daemon) and on it the notification server of a desktop,
// which this machine lacks: records what it is shown.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString app, icon, summary, body;
        int expire;
    };
    QList<Shown> shown;

    ~NotificationServer() override { Stop(); }

    // Starts the bus, sets DBUS_SESSION_BUS_ADDRESS to it (before anything asks for the session
    // bus) and takes the server's name; false when there is no dbus-daemon or it fails.
    bool Start()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(3000) || !m_bus.waitForReadyRead(5000))
            return false;
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, Connection());
        return server.isConnected()
               && server.connect(QStringLiteral("org.freedesktop.DBus"),
                                 QStringLiteral("/org/freedesktop/DBus"),
                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                 this, SLOT(OwnerChanged(QString, QString, QString)))
               && server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                        QDBusConnection::ExportAllSlots)
               && server.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void Stop()
    {
        QDBusConnection::disconnectFromBus(Connection());
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(3000);
        }
    }
    QString Address() const { return m_address; }
    // How many other connections have left the bus. The bus passes on a connection's calls
    // before the news that it has left, so once a program's connection has left, everything
    // it sent has been shown.
    int Left() const { return m_left; }

public slots:
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int expire)
    {
        shown << Shown{app, icon, summary, body, expire};
        return uint(shown.size());
    }

private slots:
    void OwnerChanged(const QString &name, const QString &, const QString &newOwner)
    {
        if (name.startsWith(QLatin1Char(':')) && newOwner.isEmpty())
            ++m_left;
    }

private:
    static QString Connection() { return QStringLiteral("notification server"); }

    QProcess m_bus;
    QString m_address;
    int m_left = 0;
};
