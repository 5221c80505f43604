#pragma once
// TRunProgress: what one run shows of its progress, a caption and bytes done of a total.
//
// The worker sets the values; any thread reads them. The observer (the main window's status
// bar) hears of changes on the GUI thread, at most about ten times a second per run; the
// values themselves are always current.

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

class TTaskThread;

class TRunProgress
{
public:
    using Observer = void (*)(TTaskThread *worker);
    static void SetObserver(Observer f);

    explicit TRunProgress(TTaskThread *worker)
        : m_worker(worker)
    {
    }

    void Set(const QString &caption, uint64_t total);
    // A caption made of `prefix` and `item` (with no total); put together only when shown.
    void SetItem(const QString &prefix, const QString &item);
    void Add(uint64_t bytes);
    void SetDone(uint64_t bytes);

    QString Caption() const;
    uint64_t Done() const { return m_done.load(); }
    uint64_t Total() const { return m_total.load(); }

private:
    void Notify();

    TTaskThread *m_worker;
    mutable std::mutex m_mutex;
    QString m_caption;
    QString m_item; // follows the caption
    std::atomic<uint64_t> m_done{0};
    std::atomic<uint64_t> m_total{0};
    int64_t m_lastNotifyMs = 0;
};
