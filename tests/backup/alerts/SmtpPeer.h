/*
 * Runs the Python mail server as a child process and gives tests its port and the mail it stored.
 * Start must succeed before Port means anything. The server and this class share only the
 * temporary folder, which the readers look into afresh on each call.
 */
#pragma once
// A real SMTP server for the tests: smtpserver.py (aiosmtpd) on 127.0.0.1, run by Debian's
// python3, storing what it receives in a temporary folder.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class SmtpPeer
{
public:
    // With a user, the server demands authentication with that user and password.
    bool Start(const QString &user = QString(), const QString &password = QString())
    {
        QStringList args{QString::fromLocal8Bit(qgetenv("BH_TEST_DATA")) + QStringLiteral("/smtpserver.py"),
                         m_dir.path()};
        // Tests for null, not for empty: an empty but non-null user still asks for authentication.
        if (!user.isNull())
            args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
        // Errors go straight to the test's own output, while standard output is kept for the port
        // line.
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_proc.waitForStarted(5000))
            return false;
        // At most 100 waits of 100 ms, about ten seconds, for the port to be announced.
        for (int i = 0; i < 100; ++i) {
            while (m_proc.canReadLine()) {
                const QByteArray line = m_proc.readLine().trimmed();
                if (line.startsWith("PORT ")) {
                    // "PORT 2525" gives 2525; text that is no number gives 0 and a failed start.
                    m_port = line.mid(5).toInt();
                    return m_port > 0;
                }
            }
            if (m_proc.state() == QProcess::NotRunning)
                return false;
            m_proc.waitForReadyRead(100);
        }
        return false;
    }
    ~SmtpPeer()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            // Closes the server's input first and kills it only if it is still running after five
            // seconds. This happens before m_dir is destroyed and removes the folder.
            m_proc.closeWriteChannel();
            if (!m_proc.waitForFinished(5000))
                m_proc.kill(), m_proc.waitForFinished(2000);
        }
    }

    int Port() const { return m_port; }

    // The messages received so far, oldest first, as the parser saw them.
    QList<QJsonObject> Messages() const
    {
        QList<QJsonObject> out;
        // Files are numbered from 1, and the first missing number ends the list.
        for (int n = 1;; ++n) {
            QFile f(m_dir.filePath(QString::number(n) + QStringLiteral(".json")));
            if (!f.open(QIODevice::ReadOnly))
                break;
            out << QJsonDocument::fromJson(f.readAll()).object();
        }
        return out;
    }
    QByteArray Raw(int n) const { return ReadFile(QString::number(n) + QStringLiteral(".eml")); }
    QByteArray Envelope(int n) const { return ReadFile(QString::number(n) + QStringLiteral(".env")); }

private:
    QByteArray ReadFile(const QString &name) const
    {
        QFile f(m_dir.filePath(name));
        // A missing file gives the same empty result as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_port = 0;
};
