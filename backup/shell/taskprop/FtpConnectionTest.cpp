/*
 * Runs one FTP connection attempt at a time on a worker thread and reports the outcome by signal.
 * Start derives the client settings on the calling thread and gives the worker copies, and the
 * worker calls Run, which can also be called directly. The stop flag and the result are held by
 * shared pointers that the lambdas capture, so a later Start can replace the members without
 * disturbing an earlier run's report.
 */
#include "backup/shell/taskprop/FtpConnectionTest.h"

#include "backup/execution/TaskThreadStorageFtp.h"

#include <QThread>

TFtpClientSettings TFtpConnectionTest::SettingsFor(const TFtpServerConnection &c)
{
    // The address may carry user, password, port and path: the task's parser decides, and the
    // test connects exactly as a run of the task would.
    TTask parse;
    parse.DestFTP = c;
    return TFtpStorage::ClientSettingsFor(parse);
}

TFtpConnectionTest::TFtpConnectionTest(QObject *parent)
    : QObject(parent)
{
}

TFtpConnectionTest::~TFtpConnectionTest()
{
    // The flag goes up before the wait; otherwise destruction would last as long as the attempt
    // itself.
    Cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool TFtpConnectionTest::Running() const { return m_thread && !m_thread->isFinished(); }

void TFtpConnectionTest::Cancel()
{
    if (m_stop)
        m_stop->store(true);
}

bool TFtpConnectionTest::Start(const TFtpServerConnection &connection, const QString &folder)
{
    if (Running())
        return false;
    // The old thread has finished its work here, but a QThread must have fully ended before it is
    // deleted, hence the wait.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    // Each run needs its own flag: a reused one would still be set after a cancelled test.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<std::pair<bool, QString>>();
    const TFtpClientSettings c = SettingsFor(connection);
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    m_thread = QThread::create([c, folder, stop, result] {
        QString report;
        result->first = Run(c, folder, stop.get(), &report);
        result->second = report;
    });
    // With this as context the lambda runs in this object's thread, after the worker has written
    // the result, so no lock is needed. The flag is read on delivery, so a Cancel that comes after
    // a successful run still reports a cancelled test.
    connect(m_thread, &QThread::finished, this, [this, result, stop] {
        if (!stop->load())
            emit Finished(result->first, result->second);
        else
            emit Finished(false, tr("The test was cancelled."));
    });
    m_thread->start();
    return true;
}

bool TFtpConnectionTest::Run(const TFtpClientSettings &s, const QString &folder,
                             const std::atomic<bool> *stop, QString *report)
{
    if (s.Host.isEmpty()) {
        *report = tr("No FTP server address is given.");
        return false;
    }
    TFtpClient client;
    client.SetSettings(s);
    // A null stop pointer means that the test cannot be cancelled.
    client.StopRequested = [stop] { return stop && stop->load(); };
    if (!client.Connect()) {
        if (client.LastTlsFailure() == TFtpClient::TlsFailure::Untrusted)
            *report = tr("The server's certificate is not trusted (SHA-256 fingerprint %1). Nothing was sent "
                         "to it.")
                          .arg(client.PeerCertificate());
        else if (client.LastTlsFailure() == TFtpClient::TlsFailure::NotOffered)
            *report = tr("The server does not offer TLS, and this task requires it.");
        else
            *report =
                tr("Could not connect to %1 port %2: %3").arg(s.Host).arg(s.Port).arg(client.LastError());
        return false;
    }
    // An empty or blank folder becomes "/", and "pub" becomes "/pub".
    QString base = folder.trimmed();
    if (!base.startsWith(QLatin1Char('/')))
        base.prepend(QLatin1Char('/'));
    QList<TFtpEntry> entries;
    const bool listed = client.List(base, entries);
    client.Disconnect();
    if (!listed) {
        *report = tr("Connected and logged in to %1, but the folder \"%2\" could not be listed: %3")
                      .arg(s.Host, base, client.LastError());
        return false;
    }
    *report =
        tr("Connected and logged in to %1. The folder \"%2\" holds %n item(s).", nullptr, int(entries.size()))
            .arg(s.Host, base);
    return true;
}
