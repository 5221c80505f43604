/*
 * Keeps a caption and byte counters and reports changes to one observer shared by all runs. The
 * setters store their values first and then call Notify, which drops calls within 100 ms of the
 * last report and otherwise blocks until the observer has run.
 */
#include "backup/execution/RunProgress.h"

#include "backup/execution/MainThreadInvoker.h"

#include <QDateTime>

namespace {

TRunProgress::Observer g_observer = nullptr;

} // namespace

void TRunProgress::SetObserver(Observer f) { g_observer = f; }

// Called with m_mutex released: an observer reading Caption on the GUI thread would otherwise
// deadlock with the waiting worker.
void TRunProgress::Notify()
{
    if (!g_observer)
        return;
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastNotifyMs < 100)
        return;
    m_lastNotifyMs = now;
    TTaskThread *worker = m_worker;
    RunOnMainThread([worker] {
        if (g_observer)
            g_observer(worker);
    });
}

void TRunProgress::Set(const QString &caption, uint64_t total)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (caption == m_caption && m_item.isEmpty() && total == m_total.load() && m_done.load() == 0)
            return;
        m_caption = caption;
        m_item.clear();
    }
    m_done = 0;
    m_total = total;
    Notify();
}

void TRunProgress::SetItem(const QString &prefix, const QString &item)
{
    // The scan names every file: no string is built here.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Compares buffers, not characters; an equal text in another buffer is simply assigned.
        if (!m_caption.isSharedWith(prefix))
            m_caption = prefix;
        m_item = item;
    }
    m_done = 0;
    m_total = 0;
    Notify();
}

void TRunProgress::Add(uint64_t bytes)
{
    if (bytes == 0)
        return;
    m_done += bytes;
    Notify();
}

void TRunProgress::SetDone(uint64_t bytes)
{
    if (m_done.exchange(bytes) != bytes)
        Notify();
}

QString TRunProgress::Caption() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_caption + m_item;
}
