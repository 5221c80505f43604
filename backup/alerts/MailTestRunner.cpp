/*
 * Runs a send function on its own thread, one at a time, and signals its result.
 */
#include "backup/alerts/MailTestRunner.h"

#include <QThread>

#include <memory>

TMailTestRunner::TMailTestRunner(QObject *parent)
    : QObject(parent)
{
}

void TMailTestRunner::Start(std::function<TTestMailResult()> send)
{
    if (m_busy)
        return;
    m_busy = true;
    // Shared by worker and handler, so it outlives whichever ends first.
    auto result = std::make_shared<TTestMailResult>();
    QThread *worker = QThread::create([send = std::move(send), result] { *result = send(); });
    connect(worker, &QThread::finished, this, [this, result] {
        // Cleared before the signal, so that a slot may call Start again at once.
        m_busy = false;
        emit finished(*result);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

QString TMailTestRunner::Describe(const TTestMailResult &result)
{
    if (result.Sent || result.Reason.isEmpty())
        return result.Text;
    return result.Text + QLatin1Char(' ') + result.Reason;
}
