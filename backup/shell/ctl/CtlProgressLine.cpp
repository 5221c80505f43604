/*
 * Keeps one line of progress on standard error and redraws it in place, if that is a terminal.
 * Begin() resets the totals and starts the clock, each Draw() shows what Text() builds from the
 * worker's current figures, and Clear() wipes the line. Text() also updates the byte totals, so it
 * is more than a formatter.
 */
#include "CtlProgressLine.h"

#include "backup/execution/TaskThread.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Divides by 1024 up to TB and no further: 1536 becomes "1.5 KB", while plain bytes show no
// decimals.
QString bytesText(double bytes)
{
    static const char *units[] = {"B", "KB", "MB", "GB", "TB"};
    int u = 0;
    while (bytes >= 1024 && u < 4) {
        bytes /= 1024;
        ++u;
    }
    return QString::number(bytes, 'f', u == 0 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(units[u]);
}

// Minutes are not split into hours: 125 gives "2:05" and 3725 gives "62:05".
QString timeText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int terminalWidth()
{
    const QByteArray columns = qgetenv("COLUMNS");
    const int n = columns.toInt();
    return n > 20 ? n : 80;
}

} // namespace

TCtlProgressLine::TCtlProgressLine()
    : m_enabled(::isatty(STDERR_FILENO) == 1)
{
}

void TCtlProgressLine::Begin()
{
    m_files = 0;
    m_bytesBefore = m_lastDone = 0;
    m_lastCaption.clear();
    m_clock.start();
}

void TCtlProgressLine::Clear()
{
    if (!m_enabled || !m_shown)
        return;
    std::fputs("\r\033[K", stderr);
    m_shown = false;
}

QString TCtlProgressLine::Text(const TTaskThread *worker)
{
    uint64_t done = 0;
    uint64_t total = 0;
    QString caption;
    if (worker) {
        caption = worker->ProgressCaption();
        done = worker->ProgressDone();
        total = worker->ProgressTotal();
        // Each item counts its bytes from 0: what the last item reached is added once it ends.
        if (caption != m_lastCaption || done < m_lastDone)
            m_bytesBefore += m_lastDone;
        // If one item reached 500 and the next shows 20, m_bytesBefore grows by 500 and the total
        // reads 520.
        m_lastCaption = caption;
        m_lastDone = done;
    }
    // At least 1 ms is assumed, so the rate never divides by zero.
    const double seconds = qMax<qint64>(1, m_clock.elapsed()) / 1000.0;
    const double bytes = double(m_bytesBefore + done);
    const double rate = bytes / seconds;
    QString text = QStringLiteral("%1 files, %2, %3/s, %4")
                       .arg(m_files)
                       .arg(bytesText(bytes), bytesText(rate), timeText(qint64(seconds)));
    if (total > done && rate > 0)
        text += QStringLiteral(", %1 left of this file").arg(timeText(qint64(double(total - done) / rate)));
    if (!caption.isEmpty())
        text += QStringLiteral(" | ") + caption;
    // One column stays free to keep the line from wrapping, since the redraw erases a single row.
    const int width = terminalWidth() - 1;
    if (text.size() > width)
        text = text.left(width - 3) + QStringLiteral("...");
    return text;
}

void TCtlProgressLine::Draw(const TTaskThread *worker)
{
    if (!m_enabled)
        return;
    const QByteArray line = Text(worker).toUtf8();
    std::fprintf(stderr, "\r\033[K%s", line.constData());
    std::fflush(stderr);
    m_shown = true;
}
