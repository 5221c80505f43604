#include "backup/execution/RunLog.h"

#include "backup/execution/MainThreadInvoker.h"
#include "backup/execution/TaskLogger.h"
#include "backup/tasks/Task.h"

#include <QDateTime>
#include <QThread>

#include <iterator>

namespace {

int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// One batch of lines in one go, so that a log file or view sees them together.
void LogBatch(TTaskLogger *logger, const auto &lines)
{
    logger->BeginBatch();
    for (const auto &l : lines)
        logger->Log(l.kind, l.text);
    logger->EndBatch();
}

} // namespace

bool TRunLog::Wants(TLogKind kind) const { return m_task->Logger && m_task->Logger->Wants(kind); }

void TRunLog::Count(TLogKind kind)
{
    if (kind == lkWarning)
        ++m_warningCount;
    else if (kind == lkError) {
        ++m_retryErrorCount;
        ++m_errorCount;
        if (m_settling)
            ++m_settledErrors;
    }
}

void TRunLog::Log(TLogKind kind, const QString &text)
{
    Count(kind);
    // A line no switch admits has no effect at all (no file line, no item, no alert), so it
    // costs no call into the GUI thread.
    if (!Wants(kind))
        return;
    // Routine lines of a run travel in small batches, each batch one blocking call: a call per
    // line would make the hand-over, not the copying, the cost of a run over many files.
    // Warnings and errors go at once, with whatever is waiting before them.
    const int64_t now = NowMs();
    if (m_linesWaiting == 0)
        m_pendingSinceMs = now;
    ++m_linesWaiting;
    // Lines after work still under way wait behind its outcome.
    std::vector<PendingLine> &lines =
        m_deferred.empty() || m_settling ? m_pendingLines : m_deferred.back().after;
    lines.push_back(PendingLine{kind, text});
    const bool routine = kind == lkSkipped || kind == lkFile || kind == lkInfo || kind == lkFolderOperation;
    if (!routine || QThread::currentThread() != m_worker) {
        Flush();
    } else if (m_linesWaiting >= 256 || now - m_pendingSinceMs >= 50) {
        Settle(stDoneQuietly);
        SendLines();
    }
}

void TRunLog::Defer(std::function<void()> finish, std::function<TDeferredState()> state)
{
    m_deferred.push_back(DeferredFinish{std::move(finish), std::move(state), {}});
}

void TRunLog::Settle(TSettle how)
{
    if (m_deferred.empty() || m_settling || QThread::currentThread() != m_worker)
        return;
    auto due = [&](DeferredFinish &d) {
        if (how == stAll)
            return true;
        const TDeferredState s = d.state();
        return s == dsDone || (s == dsDoneWithReport && how == stDone);
    };
    m_settling = true; // the finishes' lines go straight after the lines before them
    while (!m_deferred.empty() && due(m_deferred.front())) {
        DeferredFinish d = std::move(m_deferred.front());
        m_deferred.pop_front();
        try {
            d.finish();
        } catch (...) {
        }
        std::move(d.after.begin(), d.after.end(), std::back_inserter(m_pendingLines));
    }
    m_settling = false;
}

void TRunLog::Flush()
{
    Settle(stAll);
    SendLines();
}

void TRunLog::SendLines()
{
    if (m_pendingLines.empty() || !m_task->Logger)
        return;
    std::vector<PendingLine> lines;
    lines.swap(m_pendingLines);
    m_linesWaiting -= int(lines.size());
    m_pendingSinceMs = NowMs();
    TTaskLogger *logger = m_task->Logger.get();
    RunOnMainThread([&] { LogBatch(logger, lines); });
}

int TRunLog::SendLinesAnd(const std::function<int()> &then)
{
    std::vector<PendingLine> lines;
    if (m_task->Logger) {
        lines.swap(m_pendingLines);
        m_linesWaiting -= int(lines.size());
    }
    TTaskLogger *logger = m_task->Logger.get();
    int result = 0;
    RunOnMainThread([&] {
        if (logger)
            LogBatch(logger, lines);
        result = then();
    });
    return result;
}
