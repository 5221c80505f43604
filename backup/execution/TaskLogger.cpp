#include "backup/execution/TaskLogger.h"

#include "backup/execution/AlertSink.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QThread>

#include <chrono>
#include <ctime>
#include <sys/stat.h>
#include <thread>

namespace {

// Guards the log files between loggers, including re-entrant calls from nested event loops.
bool g_logFileBusy = false;
TTaskLogger::LineObserver g_observer;

// The stamp of a line. Lines of one second share it: the locale's formats are looked up and
// applied once a second, not once a line (a time format showing milliseconds is not kept).
QString LineStamp(double time)
{
    if (TimeOf(time) == 0.0)
        return FormatShortDate(time);
    thread_local qint64 cachedDay = 0;
    thread_local int cachedSecond = -1;
    thread_local QString cached;
    const qint64 day = qint64(DateOf(time));
    const int second = TimeFromDateTime(time).msecsSinceStartOfDay() / 1000;
    if (cachedSecond == second && cachedDay == day)
        return cached;
    const QString stamp = FormatShortDateLongTime(time);
    if (LongTimeFormat().contains(QLatin1Char('z'))) {
        cachedSecond = -1;
    } else {
        cachedDay = day;
        cachedSecond = second;
        cached = stamp;
    }
    return stamp;
}

} // namespace

void TTaskLogger::SetLineObserver(LineObserver observer) { g_observer = std::move(observer); }

TTaskLogger::TTaskLogger(TTask *task)
    : m_task(task)
{
}

TTaskLogger::~TTaskLogger() = default;

void TTaskLogger::Clear()
{
    m_items.clear();
    m_startIndex = 0;
    m_runStarts.clear();
}

void TTaskLogger::RunStarts(qsizetype runStart)
{
    m_runStarts.push_back(m_items.dropped() + runStart);
    const qsizetype excess = runStart - m_earlierRunsKept;
    if (excess <= 0)
        return;
    // Up to the start of the oldest run that leaves few enough lines; when there is none (the
    // last earlier run alone is too long), just the excess.
    const qint64 base = m_items.dropped();
    qsizetype drop = excess;
    for (const qint64 start : m_runStarts) {
        const qint64 at = start - base;
        if (at >= runStart)
            break;
        if (at >= excess) {
            drop = qsizetype(at);
            break;
        }
    }
    m_items.dropFront(drop);
    while (!m_runStarts.empty() && m_runStarts.front() < m_items.dropped())
        m_runStarts.pop_front();
    m_startIndex = qMax(0, m_startIndex - int(drop));
}

bool TTaskLogger::Wants(TLogKind kind) const
{
    if (!m_task)
        return true;
    switch (kind) {
    case lkTaskStarted:
    case lkTaskFinished:
    case lkTaskAborted:
    case lkInfo: return m_task->EffectiveLogIncludeSummary();
    case lkFile:
    case lkFolderOperation:
    case lkDiskSpan: return m_task->EffectiveLogIncludeFiles();
    case lkSkipped: return m_task->EffectiveLogIncludeSkipping();
    case lkWarning: return m_task->EffectiveLogIncludeWarnings();
    case lkError: return m_task->EffectiveLogIncludeErrors();
    case lkFtp: return m_task->EffectiveLogIncludeFtp();
    case lkConsole: return m_task->EffectiveLogIncludeConsole();
    }
    return false;
}

QString TTaskLogger::LineText(TLogKind kind, const QString &text) const
{
    if (!Wants(kind))
        return QString();
    switch (kind) {
    case lkTaskStarted: return QStringLiteral("Task started.");
    case lkTaskFinished: return QStringLiteral("Task finished.");
    case lkTaskAborted: return QStringLiteral("Task ABORTED!");
    case lkWarning: return QStringLiteral("WARNING: ") + text;
    case lkError: return QStringLiteral("ERROR: ") + text;
    case lkConsole: return QStringLiteral("Console: ") + text;
    default: return text;
    }
}

QString TTaskLogger::FileLine(const QString &taskName, double time, const QString &lineText)
{
    const QString stamp = LineStamp(time);
    QString line;
    line.reserve(taskName.size() + stamp.size() + lineText.size() + 5);
    line += taskName;
    line += QLatin1String(" - ");
    line += stamp;
    line += QLatin1String(": ");
    line += lineText;
    return line;
}

QString TTaskLogger::LogFilePath() const
{
    const QString name = m_task ? m_task->EffectiveLogFileName() : QStringLiteral("Brackenhold.log");
    if (name.isEmpty())
        return QString();
    if (!name.contains(QLatin1Char('/')))
        return platform::stateFolder() + name;
    return QFileInfo(name).absoluteFilePath();
}

void TTaskLogger::Log(TLogKind kind, const QString &text)
{
    // Names that are not UTF-8 show their odd bytes as "\xNN".
    QString doubled = platform::escapedFileName(text);
    if (doubled.contains(QLatin1Char('%')))
        doubled.replace(QLatin1String("%"), QLatin1String("%%"));
    const QString line = LineText(kind, doubled);
    if (line.isEmpty()) {
        if (kind == lkTaskStarted && m_task && m_task->EffectiveLogEnabled())
            RunStarts(m_items.size()); // with the next line, even when its start is not logged
        return;
    }
    DispatchLogAlerts(this, kind, line);
    const double now = NowDateTime();
    const QString fileLine = FileLine(m_task ? m_task->Name : QString(), now, line);
    if (g_observer)
        g_observer(this, kind, fileLine);
    if (!m_task || !m_task->EffectiveLogEnabled())
        return;
    Write(fileLine);
    m_items.append(kind, now, line);
    if (kind == lkTaskStarted) {
        RunStarts(m_items.size() - 1);
        m_startIndex = int(m_items.size()) - 1;
    }
    if (kind == lkTaskFinished || kind == lkTaskAborted)
        CloseFile(); // the run is over; other programs may rotate or read the file now
}

bool TTaskLogger::AcquireBusy()
{
    for (int i = 0; g_logFileBusy && i < 1000; ++i) {
        // Another logger holds the file in a nested event loop; let it finish.
        if (QThread::currentThread() == qApp->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (g_logFileBusy)
        return false;
    g_logFileBusy = true;
    return true;
}

void TTaskLogger::ReleaseBusy() { g_logFileBusy = false; }

void TTaskLogger::CloseFile()
{
    FlushBatch();
    m_file.reset();
    m_filePath.clear();
}

bool TTaskLogger::OpenFileGone() const
{
    // Removed or renamed away under the open handle (by the user, or by a program rotating
    // logs): the next line starts a new file at the path. Looked at every tenth of a second,
    // not every line: on a run that logs each of many files, a status call per line would
    // cost as much as writing it.
    timespec coarse{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    const qint64 nowMs = qint64(coarse.tv_sec) * 1000 + coarse.tv_nsec / 1000000;
    if (nowMs - m_lastFileCheckMs < 100)
        return false;
    m_lastFileCheckMs = nowMs;
    struct stat open
    {
    };
    if (::fstat(m_file->handle(), &open) != 0 || open.st_nlink == 0)
        return true;
    struct stat named
    {
    };
    return ::stat(QFile::encodeName(m_filePath).constData(), &named) != 0 || named.st_ino != open.st_ino
           || named.st_dev != open.st_dev;
}

void TTaskLogger::BeginBatch() { ++m_batchDepth; }

void TTaskLogger::EndBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        FlushBatch();
}

void TTaskLogger::FlushBatch()
{
    if (m_batch.isEmpty())
        return;
    QByteArray data;
    data.swap(m_batch);
    const int lines = m_batchLines;
    m_batchLines = 0;
    WriteBytes(data, lines);
}

void TTaskLogger::Write(const QString &line)
{
    // Lines handed over together reach the file together, in one write.
    if (m_batchDepth > 0) {
        // Encoded straight into the batch.
        QStringEncoder utf8(QStringEncoder::Utf8);
        const qsizetype start = m_batch.size();
        m_batch.resize(start + utf8.requiredSpace(line.size()) + 2);
        char *end = utf8.appendToBuffer(m_batch.data() + start, line);
        *end++ = '\r';
        *end++ = '\n';
        m_batch.truncate(end - m_batch.constData());
        ++m_batchLines;
        return;
    }
    WriteBytes(line.toUtf8() + "\r\n", 1);
}

void TTaskLogger::WriteBytes(const QByteArray &data, int lines)
{
    const QString path = LogFilePath();
    if (path.isEmpty() || !AcquireBusy())
        return;
    // The file stays open across the lines of a run (opened for appending, so several loggers
    // sharing one file interleave whole lines); lines are flushed when they are logged.
    if (!m_file || m_filePath != path || OpenFileGone()) {
        m_file.reset();
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto f = std::make_unique<QFile>(path);
        if (f->open(QIODevice::WriteOnly | QIODevice::Append)) {
            platform::PrivateFiles::restrict(f->handle()); // what the user backs up is nobody else's business
            m_file = std::move(f);
            m_filePath = path;
            m_lastFileCheckMs = 0;
        }
    }
    if (m_file) {
        m_file->write(data);
        m_file->flush();
    }
    ReleaseBusy();
    m_linesSinceCheck += lines;
    if (m_linesSinceCheck > 100) {
        m_linesSinceCheck = 0;
        SizeCheck(false);
    }
}

void TTaskLogger::SizeCheck(bool atCreation)
{
    if (!m_task || !m_task->EffectiveLogEnabled())
        return;
    const QString path = LogFilePath();
    if (path.isEmpty() || !QFileInfo::exists(path) || !AcquireBusy())
        return;
    const qint64 max = qint64(m_task->EffectiveLogMaxSize());
    const qint64 size = QFileInfo(path).size();
    if ((max == 0 && atCreation) || (max > 0 && size >= max * 1024)) {
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.resize(0);
    }
    ReleaseBusy();
}
