/*
 * Carries one task run from construction to clean-up. The constructor builds the storage,
 * compressor and encryptor from the task's settings, Launch queues and starts the thread, and
 * run() takes on the logon, makes the temporary folder and hands over to the step list. Nearly
 * every way of ending early goes through the terminated flag, which the retry, pause and report
 * methods test and the end handler turns into an aborted or finished line. The running count links
 * the runs: Launch raises it, Finish lowers it, and queued launches watch it.
 */
#include "backup/execution/TaskThread.h"

#include "backup/config/Settings.h"
#include "backup/execution/AlertSink.h"
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThreadCompress.h"
#include "backup/execution/TaskThreadCrypt.h"
#include "backup/execution/TaskThreadStorageCdDvd.h"
#include "backup/execution/TaskThreadStorageFtp.h"
#include "backup/execution/TaskThreadStorageLocal.h"
#include "common/Language.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/UserLogon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Plain integers suffice because Launch and Finish, which change them, both run on the GUI thread.
int g_runningTaskCount = 0;
int g_finishedRunCount = 0;

QString Fmt(const QString &format, const QStringList &values) { return FormatMessage(format, values); }

} // namespace

// Tasks get their logger and progress values through these function slots, so this has to run
// before a task relies on either.
void InstallExecutionHooks()
{
    InstallArchiverExtensions();
    TTask::CreateLogger = [](TTask *task) { return std::make_shared<TTaskLogger>(task); };
    TTask::WorkerProgress = [](const TTaskThread *worker) {
        TTaskProgress p;
        p.Caption = worker->ProgressCaption();
        p.Done = int64_t(worker->ProgressDone());
        p.Total = int64_t(worker->ProgressTotal());
        p.Suspended = worker->Suspended();
        return p;
    };
}

int TTaskThread::RunningTaskCount() { return g_runningTaskCount; }

int TTaskThread::FinishedRunCount() { return g_finishedRunCount; }

TTaskThread::TTaskThread(TTask *task)
    : m_task(task)
    , m_log(task, this)
    , m_progress(this)
    , m_transfer(*this)
    , m_scanner(*this, m_transfer)
    , m_run(*this, m_scanner, m_transfer)
{
    // A destination without working storage is only marked here; run() reports it as an error
    // later, when the log is in use. The dtCdDvd case still creates its storage object, but the
    // mark keeps the run from copying anything.
    switch (task->DestType) {
    case dtLocal: m_storage = std::make_unique<TLocalStorage>(task, this); break;
    case dtFtp: m_storage = std::make_unique<TFtpStorage>(task, this); break;
    case dtCdDvd:
        m_storage = std::make_unique<TCdDvdStorage>(task, this);
        m_noWorkingStorage = true;
        break;
    default: m_noWorkingStorage = true; break;
    }
    // The settings are copied out of the task before the thread starts. If no compressor comes
    // back, the pointer stays null and run() stops the run with an error instead of storing files
    // uncompressed; the encryptor below is treated the same way.
    if (task->IsCompressed()) {
        TCompressSettings cs;
        cs.CompressType = task->CompressType;
        cs.CompressLevel = task->CompressLevel;
        cs.CompressPassword = task->CompressPassword;
        cs.KeepStructureFromRoot = task->KeepStructureFromRoot;
        cs.EmptyFoldersIncluded = task->Filters.EmptyFoldersIncluded();
        cs.BackupOverwriteNeverDestination = task->BackupOverwriteNeverDestination;
        for (int i = 0; i < task->SourceFolderCount(); ++i)
            cs.SourceFolders.append(task->SourceFolderPath(i));
        m_compressor = CreateCompressor(*this, cs);
    }
    if (task->IsEncrypted()) {
        TCryptSettings es;
        es.CryptType = task->CryptType;
        es.CryptPassword = task->CryptPassword;
        m_encryptor = CreateEncryptor(*this, es);
    }
    // Larger configured values are brought down to cpRealtime, because ApplyPriority uses the
    // result as an array index.
    m_priority = TCpuPerformance(std::min<int>(Settings().CpuPerformance.load(), cpRealtime));
    // QThread emits finished from the worker thread; the queued connection moves Finish to the
    // thread this object belongs to.
    connect(this, &QThread::finished, this, &TTaskThread::Finish, Qt::QueuedConnection);
}

// The thread uses the members of this object, so they must not be destroyed before it has ended.
TTaskThread::~TTaskThread() { wait(); }

void TTaskThread::Launch(bool suspended)
{
    if (m_launched)
        return;
    // Set before the queue wait, since that wait processes events and could lead to a second call
    // for the same worker.
    m_launched = true;
    if (Settings().DisallowSimultaneousBackup.load() && g_runningTaskCount > 0) {
        Log(lkInfo,
            LangStr(QStringLiteral("Waiting for the queue."), QStringLiteral("strBackupQueueWaiting")));
        // The interface stays responsive; other runs start and finish meanwhile.
        while (g_runningTaskCount > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        Log(lkInfo, LangStr(QStringLiteral("Queue OK."), QStringLiteral("strBackupQueueOK")));
    }
    // Counted only after the wait, or the run would wait for itself. With two launches waiting,
    // the one that gets through raises the count, and the other sees it above 0 on its next test
    // and keeps waiting.
    ++g_runningTaskCount;
    // Must be set before start(), so that the pause point at the top of run() already sees it.
    m_suspended = suspended;
    start();
}

// ---------------------------------------------------------------- reporting

int TTaskThread::Alert(TAlertKind kind, TAlertButtons buttons, const QString &text)
{
    // When no dialog can be shown, the waiting lines need not go ahead of it. When one can,
    // they go in the same call as the dialog: a call each would double the hand-overs of a run
    // that asks on every file.
    if (!AlertSink() || !AlertSink()->MayShowDialog(m_task, kind))
        return arNone;
    Settle(stAll); // the user is asked about the run as it stands (a disk may be changed)
    return m_log.SendLinesAnd([&] { return ShowAlert(m_task, kind, buttons, text); });
}

// Alert settles deferred work too, but only after the line has been logged, which is too late for
// a step that must not appear once the run is stopped. Hence the settling up front for the four
// step kinds. Other kinds, such as errors, are logged straight away.
bool TTaskThread::Report(TLogKind kind, TAlertKind alert, TAlertButtons buttons, const QString &text)
{
    // A step about to be taken is put to the user only after the outcome of the work under way;
    // when that outcome ends the run, the step is neither taken nor logged.
    const bool step = kind == lkFile || kind == lkFolderOperation || kind == lkSkipped || kind == lkInfo;
    if (step && m_log.HasDeferred() && !Terminated() && AlertSink()
        && AlertSink()->MayShowDialog(m_task, alert)) {
        Settle(stAll);
        if (Terminated())
            return false;
    }
    Log(kind, text);
    if (Alert(alert, buttons, text) == arStop)
        Terminate();
    return !Terminated();
}

// ---------------------------------------------------------------- retries, stop, pause

int TTaskThread::RemainingRetries() const
{
    // The tighter of the two limits wins: with 3 retries allowed and 1 retry error, but 9 errors
    // of 10 before the stop, the result is min(2, 1) = 1.
    const int r = std::min(m_task->MaxNumberOfRetries - m_log.RetryErrors(),
                           m_task->MaxNumberBeforeStop - m_log.Errors());
    return std::max(r, 0);
}

int TTaskThread::RetriesLeft() const
{
    if (m_log.Errors() >= m_task->MaxNumberBeforeStop)
        return 0;
    // With 3 retries allowed, the first failure gives 1 - 1 = 0 retries made and 3 left; the
    // fourth failure gives 3 made and 0 left.
    const int retriesMade = std::max(m_log.RetryErrors() - 1, 0);
    return std::max(m_task->MaxNumberOfRetries - retriesMade, 0);
}

int TTaskThread::RetryPause() const { return m_task->PauseBeforeRetry; }

bool TTaskThread::WaitHalfSeconds(int halfSeconds)
{
    // Waiting lines go out first, so the log shows why the run is pausing.
    FlushLog();
    // Ten naps of 50 ms make a half-second, so a stop is noticed quickly; 4 half-seconds are 40
    // naps. Time spent suspended is not counted towards the wait.
    for (int i = 0; i < halfSeconds * 10; ++i) {
        if (Terminated())
            return false;
        PausePoint();
        QThread::msleep(50);
    }
    return !Terminated();
}

void TTaskThread::Terminate()
{
    m_terminated = true;
    // Taking the mutex after setting the flag closes the gap between a waiter's test and its
    // sleep: without it the notification could fall in between and a suspended worker would sleep
    // on.
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pauseCv.notify_all();
}

void TTaskThread::PausePoint()
{
    if (!m_suspended.load())
        return;
    // Flushing is a blocking call to the GUI thread, so it must come before the lock: SetSuspended
    // and Terminate need the same mutex there and the two threads would deadlock.
    if (QThread::currentThread() == this)
        FlushLog();
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    // Termination also ends the wait, so a suspended run can be stopped without being resumed.
    m_pauseCv.wait(lock, [this] { return !m_suspended.load() || m_terminated.load(); });
}

void TTaskThread::SetSuspended(bool suspended)
{
    m_suspended = suspended;
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pauseCv.notify_all();
}

// ---------------------------------------------------------------- thread body

void TTaskThread::ApplyPriority()
{
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    if (m_priority == cpIdle) {
        struct sched_param sp = {};
        ::sched_setscheduler(0, SCHED_IDLE, &sp); // this thread only
        return;
    }
    // Indexed by m_priority, from gentlest to most urgent. Linux keeps nice values per thread, so
    // passing the thread id leaves the GUI thread's priority alone.
    static const int nice[] = {19, 15, 5, 0, -5, -10, -15};
    // Raising priority needs privileges; a refusal leaves the default.
    ::setpriority(PRIO_PROCESS, id_t(tid), nice[m_priority]);
}

void TTaskThread::run()
{
    // A run launched suspended halts here, before it logs on or creates its folder.
    PausePoint();
    ApplyPriority();
    try {
        LogOn();
        if (m_noWorkingStorage) {
            // Kinds of destination that cannot store files: nothing is copied and the run
            // never counts as finished successfully.
            Log(lkError,
                LangStr(QStringLiteral("This kind of destination cannot store files. Nothing was copied."),
                        QStringLiteral("strBackupDestinationKindUnsupported")));
            Terminate();
        } else if ((m_task->IsCompressed() && !m_compressor) || (m_task->IsEncrypted() && !m_encryptor)) {
            Log(lkError,
                LangStr(QStringLiteral(
                            "The compressor or encryptor of this task is not available. Nothing was copied."),
                        QStringLiteral("strBackupCompressorUnavailable")));
            Terminate();
        } else if (const QString why = m_compressor ? m_compressor->UnavailableReason() : QString();
                   !why.isEmpty()) {
            // Without its library the compressor could make no archive: stop before anything
            // is copied rather than fail on every file.
            Log(lkError, why);
            Terminate();
        } else if (m_task->TaskAction == taSynchronize) {
            m_run.Synchronize();
        } else if (m_task->TaskAction == taBackup || m_task->TaskAction == taMove) {
            m_run.Backup();
        }
    } catch (const std::exception &e) {
        // An exception must not leave run(), as that would end the whole program; it becomes an
        // aborted run instead.
        Log(lkError, QString::fromLocal8Bit(e.what()));
        Terminate();
    } catch (...) {
        Terminate();
    }
    FlushLog();
    if (m_loggedOn)
        platform::revertThreadIdentity();
    // Written before the thread ends, so the value is settled by the time Finish and its listeners
    // run.
    m_succeeded = !Terminated();
}

void TTaskThread::LogOn()
{
    // Without a user name the thread keeps the program's identity. A failed logon returns before
    // the folder is made, leaving m_tempFolder empty, which RemoveTempFolder accepts.
    if (!m_task->AuthUser.isEmpty()) {
        const platform::LogonResult r = platform::logOnThreadAs(m_task->AuthUser, m_task->AuthPassword);
        if (!r.ok) {
            Log(lkError,
                Fmt(LangStr(QStringLiteral("Login failed! %s."), QStringLiteral("strLogonUserLoginFailed")),
                    {r.errorText}));
            Terminate();
            return;
        }
        m_loggedOn = true;
        Log(lkInfo, Fmt(LangStr(QStringLiteral("Task thread is now running as \"%s\"."),
                                QStringLiteral("strLogonUserSuccess")),
                        {m_task->AuthUser}));
    }
    MakeTempFolder();
}

void TTaskThread::MakeTempFolder()
{
    QString base = Settings().TempDirDefault.load() ? platform::tempFolder() : Settings().TempDirCustom.get();
    if (base.isEmpty())
        base = QStringLiteral("/tmp/");
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The tick names the folder; a run started in the same millisecond takes the next number.
    int64_t tick = QDateTime::currentMSecsSinceEpoch() & 0x7fffffff;
    // Only an existing folder leads to another try: if number 500 is taken, 501 follows. The mask
    // keeps 31 bits of the clock, so numbers recur after about 25 days and leftovers can collide
    // too.
    for (;;) {
        m_tempFolder = base + QStringLiteral("~Brackenhold-%1/").arg(tick);
        // mkdir creates a single level; mkpath steps in when parent folders are missing as well.
        if (::mkdir(platform::encodeFileName(base).constData(), 0700) != 0 && errno != EEXIST)
            QDir().mkpath(base);
        if (::mkdir(platform::encodeFileName(m_tempFolder).constData(), 0700) == 0 || errno != EEXIST)
            break;
        ++tick;
    }
}

void TTaskThread::RemoveTempFolder()
{
    if (!m_tempFolder.isEmpty())
        ::rmdir(platform::encodeFileName(m_tempFolder).constData()); // only when empty
}

// ---------------------------------------------------------------- end handler (GUI thread)

void TTaskThread::Finish()
{
    if (Terminated()) {
        if (m_task->Logger)
            m_task->Logger->Log(lkTaskAborted, QString());
    } else {
        if (m_task->Logger)
            m_task->Logger->Log(lkTaskFinished, QString());
        ShowAlert(m_task, akFinish, abOK,
                  LangStr(QStringLiteral("Task finished."), QStringLiteral("strTaskFinish")));
    }
    // The task is released and the counts are updated before the signal, so listeners see the run
    // as over. The storage, compressor and encryptor go only afterwards and are still reachable
    // through the worker during the signal.
    m_task->Running = false;
    if (m_task->Worker == this)
        m_task->Worker = nullptr;
    --g_runningTaskCount;
    ++g_finishedRunCount;
    emit finishedRun(this);
    RemoveTempFolder();
    m_storage.reset();
    m_compressor.reset();
    m_encryptor.reset();
    // Deletion is left to the event loop because this method is still running on the object.
    deleteLater();
}
