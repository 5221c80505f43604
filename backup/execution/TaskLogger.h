#pragma once
// The per-task logger: decides by the task's effective log switches whether a line is
// wanted, hands wanted lines to the alert dispatch, appends them to the log file and keeps
// them in memory for the log view and the finish e-mail. Lives on the GUI thread; workers
// reach it only through TTaskThread::Log.
//
// Log file lines are "<task name> - <short date> <long time>: <text>" ended by CR LF, UTF-8.
// A bare log file name lives in the per-user state folder; a name with a folder part is
// resolved against the current folder.

#include "backup/execution/LogLines.h"
#include "backup/execution/TaskEvents.h"

#include <QFile>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class TTask;

class TTaskLogger
{
public:
    explicit TTaskLogger(TTask *task);
    ~TTaskLogger();
    TTaskLogger(const TTaskLogger &) = delete;
    TTaskLogger &operator=(const TTaskLogger &) = delete;

    void Log(TLogKind kind, const QString &text);

    // Creating a logger touches no file: the checks of the log file's size are made by the
    // programs. The long-running program makes the start check for every task as it starts
    // (a size limit of 0 empties the log then); a program that only runs a task and ends makes
    // the plain check, which empties the file only when it has reached a limit above 0.
    void CheckSizeAtProgramStart() { SizeCheck(true); }
    void CheckSize() { SizeCheck(false); }

    TTask *Task() const { return m_task; }
    // The lines kept in memory: those of the current run, after at most EarlierRunsKept lines of
    // the runs before it (the log file keeps everything). When a run starts, the oldest earlier
    // runs are dropped whole; only a single earlier run longer than the budget is cut, losing its
    // oldest lines. The lines of the current run are never dropped.
    const TLogLines &Items() const { return m_items; }
    // The newest "Task started." line in Items() (0 when there is none).
    int StartIndex() const { return m_startIndex; }
    void Clear();

    // A long-running program runs a task again and again for months; a run of a task with a
    // hundred thousand files that logs each one adds as many lines. Two such runs stay
    // viewable while the lines of months of runs do not pile up: file lines take some 35 bytes
    // each in memory, so this keeps about 7 MB a task.
    static constexpr qsizetype EarlierRunsKept = 200000;
    // For tests: a smaller budget.
    void SetEarlierRunsKept(qsizetype lines) { m_earlierRunsKept = lines; }

    // The line text a kind and text give under the task's switches; empty when unwanted.
    QString LineText(TLogKind kind, const QString &text) const;
    // True when a line of this kind would be accepted (lets callers skip building texts).
    bool Wants(TLogKind kind) const;
    // The full path of the effective log file.
    QString LogFilePath() const;
    // Closes the log file kept open between lines (after a run, or before it is moved away).
    void CloseFile();
    // Lines logged between these reach the log file in one write at EndBatch (nested pairs
    // count as one).
    void BeginBatch();
    void EndBatch();

    // Observer of accepted lines, called on the GUI thread with the line exactly as it is laid
    // out in the log file (without the line end), whether or not the log file is enabled.
    using LineObserver = std::function<void(TTaskLogger *logger, TLogKind kind, const QString &fileLine)>;
    static void SetLineObserver(LineObserver observer);

    // Formats a line of the log file (also used by the e-mail notice).
    static QString FileLine(const QString &taskName, double time, const QString &lineText);

private:
    void Write(const QString &line);
    void WriteBytes(const QByteArray &data, int lines);
    void FlushBatch();
    void SizeCheck(bool atCreation);
    bool AcquireBusy();
    void ReleaseBusy();
    bool OpenFileGone() const;
    // Notes that a run starts at line `runStart` and keeps at most m_earlierRunsKept of the
    // lines before it.
    void RunStarts(qsizetype runStart);

    int m_linesSinceCheck = 0;
    int m_batchDepth = 0;
    QByteArray m_batch;
    int m_batchLines = 0;
    mutable qint64 m_lastFileCheckMs = 0;
    TTask *m_task = nullptr;
    TLogLines m_items;
    int m_startIndex = 0;
    // Where the runs in m_items start, as line numbers counted like TLogLines::dropped().
    std::deque<qint64> m_runStarts;
    qsizetype m_earlierRunsKept = EarlierRunsKept;
    std::unique_ptr<QFile> m_file; // kept open across lines of a run
    QString m_filePath;
};
