/*
 * Runs the server as a child process and gives tests its port and a direct view of its files.
 * Start waits for a line "PORT n" on the script's output, and Port is of use only once Start has
 * returned true. Read, Entries and Local go to the root folder on disk and not through FTP, so
 * they show what really arrived. A second Start stops the running process first, but the root
 * folder keeps its files.
 */
#pragma once
// Starts the test FTP server (ftpserver.py, pyftpdlib under Debian's python3) on 127.0.0.1
// at a free port over a temporary root folder, and stops it again.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class FtpTestServer
{
public:
    static constexpr const char *User = "backupuser";
    // The colon and the at sign separate parts of a URL, so a client that puts the login into one
    // without escaping fails here.
    static constexpr const char *Password = "Pa55:w@rd";

    ~FtpTestServer() { Stop(); }

    // extra: further command-line options (--perm, --drop-on ...).
    bool Start(const QStringList &extra = {})
    {
        Stop();
        if (!m_root.isValid())
            return false;
        const QString script =
            QString::fromLocal8Bit(qgetenv("BH_TEST_DATA")) + QStringLiteral("/ftpserver.py");
        QStringList args{script,
                         QStringLiteral("--root"),
                         m_root.path(),
                         QStringLiteral("--user"),
                         QLatin1String(User),
                         QStringLiteral("--password"),
                         QLatin1String(Password),
                         QStringLiteral("--exit-on-eof")};
        args += extra;
        // Keeps error output apart, so it can't get mixed into the line with the port.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(5000))
            return false;
        // The limit of 10 seconds applies to each wait for output, not to the whole loop. The loop
        // also ends when the process exits early.
        while (m_process.waitForReadyRead(10000)) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("PORT ")) {
                    // "PORT 2121" gives 2121; text that isn't a number gives 0 and makes Start
                    // fail.
                    m_port = line.mid(5).toInt();
                    return m_port > 0;
                }
            }
        }
        return false;
    }

    // Asks the process to end, and kills it if it is still there after three seconds. Does nothing
    // when no process runs, so it can be called at any time.
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    int Port() const { return m_port; }
    QString Root() const { return m_root.path(); }
    QString Local(const QString &serverPath) const { return m_root.path() + serverPath; }
    QByteArray Read(const QString &serverPath) const
    {
        QFile f(Local(serverPath));
        // A missing file and an empty one both read as empty; use Local with QFile::exists to tell
        // them apart.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Entries(const QString &serverPath) const
    {
        // Hidden names are included, so temporary uploads with a leading dot show up.
        return QDir(Local(serverPath))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

private:
    // Declared before m_process, so the folder is removed after the process object is gone.
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = 0;
};
