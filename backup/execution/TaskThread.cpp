#include "backup/execution/TaskThread.h"

#include "backup/config/Settings.h"
#include "backup/execution/AlertSink.h"
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/FileUtils.h"
#include "backup/execution/MainThreadInvoker.h"
#include "backup/execution/TaskLogger.h"
#include "backup/execution/TaskThreadCompress.h"
#include "backup/execution/TaskThreadCrypt.h"
#include "backup/execution/TaskThreadRunProgram.h"
#include "backup/execution/TaskThreadStorageCdDvd.h"
#include "backup/execution/TaskThreadStorageFtp.h"
#include "backup/execution/TaskThreadStorageLocal.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"
#include "platform/FileAttributes.h"
#include "platform/FileNameCodec.h"
#include "platform/NetworkDialer.h"
#include "platform/Paths.h"
#include "platform/UserLogon.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int g_runningTaskCount = 0;
int g_finishedRunCount = 0;
TTaskThread::ProgressObserver g_progressObserver = nullptr;

QString Fmt(const QString &format, const QStringList &values)
{
    return FormatMessage(format, values);
}

QString Num(int64_t v)
{
    return QString::number(v);
}

int64_t NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The local time stamp of a file time for the filters: milliseconds since the epoch.
int64_t Ms(const struct timespec &ts)
{
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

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


int TTaskThread::RunningTaskCount()
{
    return g_runningTaskCount;
}

int TTaskThread::FinishedRunCount()
{
    return g_finishedRunCount;
}

void TTaskThread::SetProgressObserver(ProgressObserver f)
{
    g_progressObserver = f;
}

TTaskThread::TTaskThread(TTask *task) : m_task(task)
{
    switch (task->DestType) {
    case dtLocal: m_storage = std::make_unique<TLocalStorage>(task, this); break;
    case dtFtp: m_storage = std::make_unique<TFtpStorage>(task, this); break;
    case dtCdDvd:
        m_storage = std::make_unique<TCdDvdStorage>(task, this);
        m_noWorkingStorage = true;
        break;
    default: m_noWorkingStorage = true; break;
    }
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
    m_priority = TCpuPerformance(std::min<int>(Settings().CpuPerformance.load(), cpRealtime));
    connect(this, &QThread::finished, this, &TTaskThread::Finish, Qt::QueuedConnection);
}

TTaskThread::~TTaskThread()
{
    wait();
}

void TTaskThread::Launch(bool suspended)
{
    if (m_launched)
        return;
    m_launched = true;
    if (Settings().DisallowSimultaneousBackup.load() && g_runningTaskCount > 0) {
        Log(lkInfo, LangStr(QStringLiteral("Waiting for the queue."), QStringLiteral("strBackupQueueWaiting")));
        // The interface stays responsive; other runs start and finish meanwhile.
        while (g_runningTaskCount > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        Log(lkInfo, LangStr(QStringLiteral("Queue OK."), QStringLiteral("strBackupQueueOK")));
    }
    ++g_runningTaskCount;
    m_suspended = suspended;
    start();
}

// ---------------------------------------------------------------- reporting

bool TTaskThread::LogWants(TLogKind kind) const
{
    return m_task->Logger && m_task->Logger->Wants(kind);
}

void TTaskThread::Log(TLogKind kind, const QString &text)
{
    if (kind == lkWarning)
        ++m_warningCount;
    else if (kind == lkError) {
        ++m_retryErrorCount;
        ++m_errorCount;
        if (m_settling)
            ++m_settledErrors;
    }
    // A line no switch admits has no effect at all (no file line, no item, no alert), so it
    // costs no call into the GUI thread.
    if (!m_task->Logger || !m_task->Logger->Wants(kind))
        return;
    // Routine lines of a run travel in small batches, each batch one blocking call: a call per
    // line would make the hand-over, not the copying, the cost of a run over many files.
    // Warnings and errors go at once, with whatever is waiting before them.
    const int64_t now = NowMs();
    if (m_linesWaiting == 0)
        m_pendingSinceMs = now;
    ++m_linesWaiting;
    // Lines after work still under way wait behind its outcome.
    std::vector<PendingLine> &lines = m_deferred.empty() || m_settling ? m_pendingLines : m_deferred.back().after;
    lines.push_back(PendingLine{kind, text});
    const bool routine = kind == lkSkipped || kind == lkFile || kind == lkInfo || kind == lkFolderOperation;
    if (!routine || QThread::currentThread() != this) {
        FlushLog();
    } else if (m_linesWaiting >= 256 || now - m_pendingSinceMs >= 50) {
        Settle(stDoneQuietly);
        SendLines();
    }
}

void TTaskThread::Defer(std::function<void()> finish, std::function<TDeferredState()> state)
{
    m_deferred.push_back(DeferredFinish{std::move(finish), std::move(state), {}});
}

void TTaskThread::Settle(TSettle how)
{
    if (m_deferred.empty() || m_settling || QThread::currentThread() != this)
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

void TTaskThread::FlushLog()
{
    Settle(stAll);
    SendLines();
}

void TTaskThread::SendLines()
{
    if (m_pendingLines.empty() || !m_task->Logger)
        return;
    std::vector<PendingLine> lines;
    lines.swap(m_pendingLines);
    m_linesWaiting -= int(lines.size());
    m_pendingSinceMs = NowMs();
    TTaskLogger *logger = m_task->Logger.get();
    RunOnMainThread([&] {
        logger->BeginBatch();
        for (const PendingLine &l : lines)
            logger->Log(l.kind, l.text);
        logger->EndBatch();
    });
}

int TTaskThread::Alert(TAlertKind kind, TAlertButtons buttons, const QString &text)
{
    // When no dialog can be shown, the waiting lines need not go ahead of it. When one can,
    // they go in the same call as the dialog: a call each would double the hand-overs of a run
    // that asks on every file.
    if (!AlertSink() || !AlertSink()->MayShowDialog(m_task, kind))
        return arNone;
    Settle(stAll); // the user is asked about the run as it stands (a disk may be changed)
    std::vector<PendingLine> lines;
    if (m_task->Logger) {
        lines.swap(m_pendingLines);
        m_linesWaiting -= int(lines.size());
    }
    TTaskLogger *logger = m_task->Logger.get();
    int result = arNone;
    RunOnMainThread([&] {
        if (logger) {
            logger->BeginBatch();
            for (const PendingLine &l : lines)
                logger->Log(l.kind, l.text);
            logger->EndBatch();
        }
        result = ShowAlert(m_task, kind, buttons, text);
    });
    return result;
}

bool TTaskThread::Report(TLogKind kind, TAlertKind alert, TAlertButtons buttons, const QString &text)
{
    // A step about to be taken is put to the user only after the outcome of the work under way;
    // when that outcome ends the run, the step is neither taken nor logged.
    const bool step = kind == lkFile || kind == lkFolderOperation || kind == lkSkipped || kind == lkInfo;
    if (step && !m_deferred.empty() && !Terminated() && AlertSink() && AlertSink()->MayShowDialog(m_task, alert)) {
        Settle(stAll);
        if (Terminated())
            return false;
    }
    Log(kind, text);
    if (Alert(alert, buttons, text) == arStop)
        Terminate();
    return !Terminated();
}

// ---------------------------------------------------------------- progress

void TTaskThread::NotifyProgress(bool force)
{
    if (!g_progressObserver)
        return;
    const int64_t now = NowMs();
    if (!force && now - m_lastNotifyMs < 100)
        return;
    m_lastNotifyMs = now;
    RunOnMainThread([this] {
        if (g_progressObserver)
            g_progressObserver(this);
    });
}

void TTaskThread::SetProgress(const QString &caption, uint64_t total)
{
    {
        std::lock_guard<std::mutex> lock(m_progressMutex);
        if (caption == m_progressCaption && m_progressItem.isEmpty() && total == m_progressTotal.load() &&
            m_progressDone.load() == 0)
            return;
        m_progressCaption = caption;
        m_progressItem.clear();
    }
    m_progressDone = 0;
    m_progressTotal = total;
    NotifyProgress(false);
}

void TTaskThread::SetProgressItem(const QString &prefix, const QString &item)
{
    // The caption is put together only when it is shown: the scan names every file.
    {
        std::lock_guard<std::mutex> lock(m_progressMutex);
        if (!m_progressCaption.isSharedWith(prefix))
            m_progressCaption = prefix;
        m_progressItem = item;
    }
    m_progressDone = 0;
    m_progressTotal = 0;
    NotifyProgress(false);
}

void TTaskThread::AddProgress(uint64_t bytes)
{
    if (bytes == 0)
        return;
    m_progressDone += bytes;
    NotifyProgress(false);
}

void TTaskThread::SetProgressDone(uint64_t bytes)
{
    if (m_progressDone.exchange(bytes) != bytes)
        NotifyProgress(false);
}

QString TTaskThread::ProgressCaption() const
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    return m_progressCaption + m_progressItem;
}

// ---------------------------------------------------------------- retries, stop, pause

int TTaskThread::RemainingRetries() const
{
    const int r = std::min(m_task->MaxNumberOfRetries - m_retryErrorCount, m_task->MaxNumberBeforeStop - m_errorCount);
    return std::max(r, 0);
}

int TTaskThread::RetriesLeft() const
{
    if (m_errorCount >= m_task->MaxNumberBeforeStop)
        return 0;
    const int retriesMade = std::max(m_retryErrorCount - 1, 0);
    return std::max(m_task->MaxNumberOfRetries - retriesMade, 0);
}

int TTaskThread::RetryPause() const
{
    return m_task->PauseBeforeRetry;
}

bool TTaskThread::WaitHalfSeconds(int halfSeconds)
{
    FlushLog();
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
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pauseCv.notify_all();
}

void TTaskThread::PausePoint()
{
    if (!m_suspended.load())
        return;
    if (QThread::currentThread() == this)
        FlushLog();
    std::unique_lock<std::mutex> lock(m_pauseMutex);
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
    static const int nice[] = {19, 15, 5, 0, -5, -10, -15};
    // Raising priority needs privileges; a refusal leaves the default.
    ::setpriority(PRIO_PROCESS, id_t(tid), nice[m_priority]);
}

void TTaskThread::run()
{
    PausePoint();
    ApplyPriority();
    try {
        LogOn();
        if (m_noWorkingStorage) {
            // Kinds of destination that cannot store files: nothing is copied and the run
            // never counts as finished successfully.
            Log(lkError, LangStr(QStringLiteral("This kind of destination cannot store files. Nothing was copied."),
                                 QStringLiteral("strBackupDestinationKindUnsupported")));
            Terminate();
        } else if ((m_task->IsCompressed() && !m_compressor) || (m_task->IsEncrypted() && !m_encryptor)) {
            Log(lkError, LangStr(QStringLiteral("The compressor or encryptor of this task is not available. Nothing was copied."),
                                 QStringLiteral("strBackupCompressorUnavailable")));
            Terminate();
        } else if (m_task->TaskAction == taSynchronize) {
            RunSynchronize();
        } else if (m_task->TaskAction == taBackup || m_task->TaskAction == taMove) {
            RunBackup();
        }
    } catch (const std::exception &e) {
        Log(lkError, QString::fromLocal8Bit(e.what()));
        Terminate();
    } catch (...) {
        Terminate();
    }
    FlushLog();
    if (m_loggedOn)
        platform::revertThreadIdentity();
    m_succeeded = !Terminated();
}

void TTaskThread::LogOn()
{
    if (!m_task->AuthUser.isEmpty()) {
        const platform::LogonResult r = platform::logOnThreadAs(m_task->AuthUser, m_task->AuthPassword);
        if (!r.ok) {
            Log(lkError, Fmt(LangStr(QStringLiteral("Login failed! %s."), QStringLiteral("strLogonUserLoginFailed")),
                             {r.errorText}));
            Terminate();
            return;
        }
        m_loggedOn = true;
        Log(lkInfo, Fmt(LangStr(QStringLiteral("Task thread is now running as \"%s\"."), QStringLiteral("strLogonUserSuccess")),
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
    for (;;) {
        m_tempFolder = base + QStringLiteral("~Brackenhold-%1/").arg(tick);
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

void TTaskThread::BeforeRun()
{
    DialUp();
    RunProgram(true);
}

void TTaskThread::AfterRun()
{
    // Hanging up is not done: the connection stays up.
    RunProgram(false);
}

void TTaskThread::DialUp()
{
    m_dialWasConnected = false;
    const QString entry = m_task->EffectiveDialEntry();
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('[')) ||
        entry == LangStr(QStringLiteral("[none]"), QStringLiteral("strRasNoneSelected")))
        return;
    if (platform::dialEntryActive(entry)) {
        m_dialWasConnected = true;
        Log(lkWarning, Fmt(LangStr(QStringLiteral("Already connected to RAS (%s). Skipping."),
                                   QStringLiteral("strBackupRasAlreadyConnected")),
                           {entry}));
        return;
    }
    const QString connecting =
        Fmt(LangStr(QStringLiteral("Connecting to %s."), QStringLiteral("strBackupRasConnecting")), {entry});
    SetProgress(connecting, 100);
    Log(lkInfo, connecting);
    FlushLog();
    platform::dialEntryUp(entry);
    if (platform::dialEntryActive(entry))
        Log(lkInfo, Fmt(LangStr(QStringLiteral("Connection established (%s)."), QStringLiteral("strBackupRasConnected")),
                        {entry}));
    else
        Log(lkError, Fmt(LangStr(QStringLiteral("Can't connect to %s."), QStringLiteral("strBackupRasConnectingError")),
                         {entry}));
}

void TTaskThread::RunProgram(bool before)
{
    const bool use = before ? m_task->EffectiveRunProgramsBefore() : m_task->EffectiveRunProgramsAfter();
    if (!use)
        return;
    const QString command = before ? m_task->EffectiveBeforeProgramName() : m_task->EffectiveAfterProgramName();
    const bool wait = before ? m_task->EffectiveBeforeWaitProgram() : m_task->EffectiveAfterWaitProgram();
    FlushLog();
    TExternalProgramRun runner(*this);
    const TLaunchResult r = runner.Run(command, wait);
    if (r.Success)
        return;
    if (r.ExitCode != 0)
        Log(lkWarning, AbnormalExitMessage(r.ExitCode));
    else
        Log(lkError, Fmt(LangStr(QStringLiteral("Unable to execute external program \"%s\". (Description: %s; System "
                                                "error code: %d)."),
                                 QStringLiteral("strExecuteProgramError")),
                         {command, r.SystemErrorText, Num(r.SystemError)}));
}

// A source folder that is gone (an unmounted disk, a lost share) or cannot be listed must not
// make the destination look obsolete: the run reports it and leaves obsolete files alone.
bool TTaskThread::CheckSources()
{
    bool allReadable = true;
    for (int i = 0; i < m_task->SourceFolderCount(); ++i) {
        const QString folder = m_task->SourceFolderPath(i);
        int code = ENODEV; // an empty mount point where the source disk belongs
        if (DrivePresent(folder)) {
            DIR *d = ::opendir(platform::encodeFileName(folder).constData());
            if (d) {
                ::closedir(d);
                continue;
            }
            code = errno;
        }
        allReadable = false;
        m_sourceUnreadable = true;
        Report(lkError, akError, abContinue | abStop,
               Fmt(LangStr(QStringLiteral("Source folder \"%s\" is missing or cannot be read (Description: %s; System "
                                          "error code: %d). Obsolete files are left alone in this run."),
                           QStringLiteral("strBackupSourceFolderUnreadable")),
                   {folder, SystemErrorText(code), Num(code)}));
        if (Terminated())
            break;
    }
    return allReadable;
}

namespace {

// Nothing in the folder but perhaps the task's own index file (a synchronize task keeps one
// there): not even a subfolder or a hidden file.
bool FolderIsEmpty(const QString &folder, const QString &indexName)
{
    const QByteArray index = QFile::encodeName(indexName);
    DIR *d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return false;
    bool empty = true;
    while (struct dirent *de = ::readdir(d)) {
        if (std::strcmp(de->d_name, ".") != 0 && std::strcmp(de->d_name, "..") != 0 && index != de->d_name) {
            empty = false;
            break;
        }
    }
    ::closedir(d);
    return empty;
}

} // namespace

// A source folder that is empty now while the last run stored files from it is a disk that
// is not there (a mount point left empty) far more often than a user who emptied it: taken
// as unreadable, it leaves the destination alone. Asked after the scan, with the index read.
bool TTaskThread::CheckEmptySources()
{
    if (!m_storage->IndexLoaded(true))
        return true;
    bool allPresent = true;
    for (int i = 0; i < m_task->SourceFolderCount(); ++i) {
        const QString folder = m_task->SourceFolderPath(i);
        if (!FolderIsEmpty(folder, m_task->IndexFileName()) || !m_storage->IndexHoldsFilesFrom(folder))
            continue;
        allPresent = false;
        m_sourceUnreadable = true;
        Report(lkError, akError, abContinue | abStop,
               Fmt(QStringLiteral("Source folder \"%s\" is empty, but the last run stored files from it: it is taken "
                                  "as unreadable (is its disk mounted?). Obsolete files are left alone in this run."),
                   {folder}));
        if (Terminated())
            break;
    }
    return allPresent;
}

void TTaskThread::RunBackup()
{
    BeforeRun();
    if (Terminated())
        return;
    m_storage->Open();
    if (Terminated())
        return;
    const bool indexUsable = m_storage->IndexFilesUsable();
    if (indexUsable) {
        // The file is read while the scan starts; its outcome is logged in this place, and the
        // first file waits for it.
        auto loaded = [this](bool ok) {
            if (ok) {
                Log(lkInfo, Fmt(LangStr(QStringLiteral("Index file loaded (%d records)."), QStringLiteral("strTaskIndexLoaded")),
                                {Num(m_storage->IndexCount(true))}));
                m_sourceFiles.Reserve(m_storage->IndexCount(true)); // about as many files as last time
            } else {
                Log(lkInfo, LangStr(QStringLiteral("Index file not found or can't be loaded."),
                                    QStringLiteral("strTaskIndexLoadFail")));
            }
        };
        if (m_storage->StartLoadIndex(m_tempFolder, true)) {
            m_indexLoading = true;
            Defer(
                [this, loaded] {
                    m_indexLoading = false;
                    loaded(m_storage->FinishLoadIndex());
                },
                [this] { return m_storage->IndexLoadDone() ? dsDoneWithReport : dsUnderWay; });
        } else {
            loaded(false);
        }
        if (Terminated())
            return;
    }
    SetProgress(LangStr(QStringLiteral("Copying"), QStringLiteral("strTaskProgressCopying")), 0);
    const bool oneArchive = m_task->IsCompressed() && !m_task->CompressSeparate;
    if (oneArchive)
        Log(lkInfo, LangStr(QStringLiteral("Preparing file list..."), QStringLiteral("strTaskCompressPrepairList")));
    if (Terminated())
        return;
    CheckSources();
    if (Terminated())
        return;
    m_sourceTotals = {};
    const QString readingCaption =
        LangStr(QStringLiteral("Reading Source Files"), QStringLiteral("strTaskProgressReadingSource"));
    for (int i = 0; i < m_task->SourceFolderCount() && !Terminated(); ++i)
        ScanFolder(m_task->SourceFolderPath(i), m_sourceFiles, true, readingCaption, m_sourceTotals,
                   m_task->SourceIncludeSubfolders(i), true);
    if (Terminated())
        return;
    CheckEmptySources();
    if (Terminated())
        return;
    if (oneArchive)
        Log(lkInfo, Fmt(LangStr(QStringLiteral("File list done (%d files, %d folders, %d bytes)!"),
                                QStringLiteral("strTaskCompressPrepairListDone")),
                        {Num(m_sourceTotals.Files), Num(m_sourceTotals.Folders), Num(int64_t(m_sourceTotals.Bytes))}));
    if (m_sourceTotals.Files == 0) {
        Log(lkWarning, LangStr(QStringLiteral("Source files list is empty (check \"Task Properties -> File Filters\" "
                                              "settings). Nothing to do!"),
                               QStringLiteral("strBackupSourceNoFiles")));
    } else if (oneArchive) {
        const QString archive = m_tempFolder + QFileInfo(m_task->ArchiveFileName()).fileName();
        FlushLog();
        if (!m_compressor->CompressList(m_sourceFiles.Paths(), archive)) {
            Log(lkError, LangStr(QStringLiteral("Error compressing files!"), QStringLiteral("strTaskCompressError")));
        } else if (m_encryptor) {
            const QString encrypted = m_tempFolder + QFileInfo(archive).fileName() + QLatin1Char('.') + m_encryptor->Extension();
            if (m_encryptor->Encrypt(archive, encrypted) && m_storage->StoreEncryptedArchive(encrypted))
                DeleteMovedSources();
            QFile::remove(encrypted);
        } else if (m_storage->StoreArchive(archive)) {
            DeleteMovedSources();
        }
        QFile::remove(archive);
    }
    if (Terminated())
        return;
    m_storage->ProcessObsolete(true);
    if (Terminated())
        return;
    if (indexUsable) {
        if (m_storage->SaveIndex(m_tempFolder, true))
            Log(lkInfo, Fmt(LangStr(QStringLiteral("Index file saved (%d records)."), QStringLiteral("strTaskIndexSaved")),
                            {Num(m_storage->IndexCount(true))}));
        else
            Log(lkError, LangStr(QStringLiteral("Index file can't be saved."), QStringLiteral("strTaskIndexSaveFail")));
        if (Terminated())
            return;
    }
    m_storage->Close();
    AfterRun();
    if (Terminated())
        return;
    Log(lkInfo, Fmt(LangStr(QStringLiteral("Log summary: %d folders; %d files, %d bytes, %d errors, %d warnings."),
                            QStringLiteral("strTaskTotals")),
                    {Num(m_sourceTotals.Folders), Num(m_sourceTotals.Files), Num(int64_t(m_sourceTotals.Bytes)),
                     Num(m_errorCount), Num(m_warningCount)}));
}

void TTaskThread::RunSynchronize()
{
    BeforeRun();
    if (Terminated())
        return;
    m_storage->Open();
    if (Terminated())
        return;
    const bool indexUsable = m_storage->IndexFilesUsable();
    if (indexUsable) {
        if (m_storage->LoadIndex(m_tempFolder, true))
            Log(lkInfo, Fmt(LangStr(QStringLiteral("Index file loaded from source (%d records)."),
                                    QStringLiteral("strTaskSyncIndexSrcLoaded")),
                            {Num(m_storage->IndexCount(true))}));
        else
            Log(lkWarning, LangStr(QStringLiteral("Index file not found or can't be loaded from source."),
                                   QStringLiteral("strTaskSyncIndexSrcLoadFail")));
        if (m_storage->LoadIndex(m_tempFolder, false))
            Log(lkInfo, Fmt(LangStr(QStringLiteral("Index file loaded from destination (%d records)."),
                                    QStringLiteral("strTaskSyncIndexDstLoaded")),
                            {Num(m_storage->IndexCount(false))}));
        else
            Log(lkWarning, LangStr(QStringLiteral("Index file not found or can't be loaded from destination."),
                                   QStringLiteral("strTaskSyncIndexDstLoadFail")));
        if (Terminated())
            return;
    }
    const QString toDest =
        LangStr(QStringLiteral("Synchronizing (source --> destination)"), QStringLiteral("strTaskProgressSynchonizingDst"));
    Log(lkInfo, toDest);
    SetProgress(toDest, 0);
    if (Terminated())
        return;
    const bool sourceReadable = CheckSources();
    if (Terminated())
        return;
    m_sourceTotals = {};
    ScanFolder(m_task->SourceFolderPath(0), m_sourceFiles, true,
               LangStr(QStringLiteral("Reading Source Files"), QStringLiteral("strTaskProgressReadingSource")),
               m_sourceTotals, m_task->SourceIncludeSubfolders(0), true);
    if (Terminated())
        return;
    const bool sourceHeld = CheckEmptySources();
    if (Terminated())
        return;
    m_storage->ProcessObsolete(true);
    if (Terminated())
        return;
    const QString toSource =
        LangStr(QStringLiteral("Synchronizing (destination --> source)"), QStringLiteral("strTaskProgressSynchonizingSrc"));
    Log(lkInfo, toSource);
    SetProgress(toSource, m_destTotals.Bytes);
    if (Terminated())
        return;
    // With the source folder gone, copying the destination back would fill whatever now sits
    // at its path (an empty mount point); that pass waits for the source to return.
    if (sourceReadable && sourceHeld) {
        m_destTotals = {};
        ScanFolder(m_task->DestFolder(-1), m_destFiles, false,
                   LangStr(QStringLiteral("Reading Destination Files"), QStringLiteral("strBackupProgressReadingDestination")),
                   m_destTotals, m_task->SourceIncludeSubfolders(0), true);
        if (Terminated())
            return;
        m_storage->ProcessObsolete(false);
        if (Terminated())
            return;
    }
    if (indexUsable) {
        if (m_storage->SaveIndex(m_tempFolder, true))
            Log(lkInfo, Fmt(LangStr(QStringLiteral("Index file saved to source (%d records)."),
                                    QStringLiteral("strTaskSyncIndexSrcSaved")),
                            {Num(m_storage->IndexCount(true))}));
        else
            Log(lkError, LangStr(QStringLiteral("Index file can't be saved to source."), QStringLiteral("strTaskSyncIndexSrcSaveFail")));
        // The source folder's own index would land on the empty mount point of a missing disk.
        const bool sourceThere = sourceReadable && sourceHeld;
        if (sourceThere && m_storage->SaveIndex(m_tempFolder, false))
            Log(lkInfo, Fmt(LangStr(QStringLiteral("Index file saved to destination (%d records)."),
                                    QStringLiteral("strTaskSyncIndexDstSaved")),
                            {Num(m_storage->IndexCount(false))}));
        else if (sourceThere)
            Log(lkError, LangStr(QStringLiteral("Index file can't be saved to destination."),
                                 QStringLiteral("strTaskSyncIndexDstSaveFail")));
        if (Terminated())
            return;
    }
    m_storage->Close();
    AfterRun();
    if (Terminated())
        return;
    Log(lkInfo, Fmt(LangStr(QStringLiteral("Log summary: %d folders; %d files, %d bytes, %d errors, %d warnings."),
                            QStringLiteral("strTaskTotals")),
                    {Num(m_sourceTotals.Folders), Num(m_sourceTotals.Files), Num(int64_t(m_sourceTotals.Bytes)),
                     Num(m_errorCount), Num(m_warningCount)}));
}

// ---------------------------------------------------------------- scan

void TTaskThread::ScanFolder(const QString &folder, TFilesList &list, bool forward, const QString &caption,
                             TScanTotals &totals, bool recurse, bool filtersOn)
{
    const bool skipCopies = m_task->TaskAction == taSynchronize ||
                            m_task->VersionsKeepType == vkSameFolder || m_task->VersionsKeepType == vkArcFolder ||
                            m_task->DeleteKind == adkMoveSameFolder || m_task->DeleteKind == adkMoveArcFolder;
    if (forward)
        m_storage->PrepareDestFolder(folder);
    else
        m_storage->PrepareSourceFolder(folder);
    // The look-ahead reads as this thread does: not for a run under another user's identity.
    if (recurse && !m_loggedOn)
        m_lookahead = std::make_unique<TFolderLookahead>();
    m_scanDosAttributes = filtersOn && m_task->Filters.HasEnabledAttributeFilter();
    ScanOne(folder, list, forward, caption, totals, recurse, filtersOn, skipCopies, 0);
    m_lookahead.reset();
    Settle(stAll); // what comes after a scan sees all of its copies made
}

bool TTaskThread::ScanOne(const QString &folder, TFilesList &list, bool forward, const QString &caption,
                          TScanTotals &totals, bool recurse, bool filtersOn, bool skipCopies, int depth)
{
    if (Terminated())
        return false;
    PausePoint();
    const TFolderLookahead::Request request{folder, m_storage->LookaheadTargetFolder(folder, forward),
                                            m_scanDosAttributes};
    TFolderListing listing = m_lookahead ? m_lookahead->Take(request) : TFolderLookahead::List(request);
    if (listing.error) {
        const int code = listing.error;
        // A folder that cannot be listed hides files that still exist: obsolete processing
        // would take them for deleted.
        m_sourceUnreadable = true;
        if (depth > 0 || forward)
            Report(lkError, akError, abContinue | abStop,
                   Fmt(LangStr(QStringLiteral("Folder \"%s\" cannot be read (Description: %s; System error code: %d). "
                                              "Obsolete files are left alone in this run."),
                               QStringLiteral("strBackupFolderUnreadable")),
                       {folder, SystemErrorText(code), Num(code)}));
        return false;
    }
    const std::vector<TListedEntry> &entries = listing.entries;
    m_storage->NoteScannedFolder(folder, forward);

    QString lastElement;
    if (depth > 0) {
        const QString trimmed = folder.left(folder.size() - 1);
        lastElement = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    }
    const QString prefix = caption + QStringLiteral(": ") + lastElement + QLatin1Char('/');
    const QString indexName = m_task->IndexFileName();
    static_assert(uint32_t(platform::AttrArchive) == TFilterEntry::Archive &&
                  uint32_t(platform::AttrSystem) == TFilterEntry::System &&
                  uint32_t(platform::AttrCompressed) == TFilterEntry::Compressed &&
                  uint32_t(platform::AttrEncrypted) == TFilterEntry::Encrypted);
    auto filterEntry = [](const TListedEntry &e) {
        TFilterEntry fe;
        fe.Name = e.name;
        fe.IsDirectory = e.isDir;
        fe.Attributes = e.attributes; // the platform's bits are the filters' bits
        if (!(e.st.st_mode & S_IWUSR))
            fe.Attributes |= TFilterEntry::ReadOnly;
        if (e.name.startsWith(QLatin1Char('.')))
            fe.Attributes |= TFilterEntry::Hidden;
        if (e.isDir)
            fe.Attributes |= TFilterEntry::Directory;
        // Without a birth time the last write is the best stand-in: the inode change time
        // moves with every chmod or rename.
        fe.CreationTime = Ms(e.hasBirth ? e.birth : e.st.st_mtim);
        fe.LastAccessTime = Ms(e.st.st_atim);
        fe.LastWriteTime = Ms(e.st.st_mtim);
        const uint64_t size = e.isDir ? 0 : uint64_t(e.st.st_size);
        fe.SizeHigh = uint32_t(size >> 32);
        fe.SizeLow = uint32_t(size);
        return fe;
    };
    const double now = NowDateTime();

    // Which folders the scan enters is known now: the look-ahead lists them while the files
    // here are handled.
    std::vector<char> enter(entries.size(), 0);
    if (recurse) {
        const bool local = m_task->DestType == dtLocal || m_task->DestType == dtFtp;
        const QString versionsFolder =
            local && m_task->VersionsKeepType == vkArcFolder ? m_task->VersionsArchiveFolder() : QString();
        const QString deletedFolder =
            local && m_task->DeleteKind == adkMoveArcFolder ? m_task->DeletedArchiveFolder() : QString();
        std::vector<TFolderLookahead::Request> ahead;
        for (size_t i = 0; i < entries.size(); ++i) {
            const TListedEntry &e = entries[i];
            if (!e.isDir)
                continue;
            const QString sub = folder + e.name;
            if ((!versionsFolder.isEmpty() && versionsFolder.startsWith(sub)) ||
                (!deletedFolder.isEmpty() && deletedFolder.startsWith(sub)))
                continue;
            enter[i] = 1; // listed in the folder list even when the filters leave it out
            if (filtersOn && !m_task->Filters.IsIncluded(folder, filterEntry(e), indexName, skipCopies, now))
                continue;
            enter[i] = 2;
            if (m_lookahead) {
                const QString subpath = sub + QLatin1Char('/');
                ahead.push_back({subpath, m_storage->LookaheadTargetFolder(subpath, forward), m_scanDosAttributes});
            }
        }
        if (m_lookahead)
            m_lookahead->Expect(std::move(ahead));
    }

    bool any = false;
    for (const TListedEntry &e : entries) {
        if (Terminated())
            return false;
        if (e.isDir)
            continue;
        SetProgressItem(prefix, e.name);
        const bool accepted =
            !filtersOn || m_task->Filters.IsIncluded(folder, filterEntry(e), indexName, skipCopies, now);
        if (!accepted)
            continue;
        const QString full = folder + e.name;
        list.FileAdd(full);
        {
            struct Scanned
            {
                TTaskThread *t;
                ~Scanned()
                {
                    t->m_scannedPath = nullptr;
                    t->m_scannedEntry = nullptr;
                    t->m_scannedTargetFolder = nullptr;
                }
            } scanned{this};
            m_scannedPath = &full;
            m_scannedEntry = &e;
            m_scannedTargetFolder = &listing.targetFolder;
            ProcessFile(full, forward);
        }
        totals.Bytes += uint64_t(e.st.st_size);
        totals.Files += 1;
        any = true;
    }
    if (any)
        totals.Folders += 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Terminated())
            return false;
        if (!enter[i])
            continue;
        const TListedEntry &e = entries[i];
        SetProgressItem(prefix, e.name);
        const QString subpath = folder + e.name + QLatin1Char('/');
        if (filtersOn && m_task->Filters.EmptyFoldersIncluded())
            list.FileAdd(subpath);
        if (enter[i] != 2)
            continue;
        ProcessFolder(subpath, forward);
        ScanOne(subpath, list, forward, caption, totals, recurse, filtersOn, skipCopies, depth + 1);
    }
    return true;
}

const struct stat *TTaskThread::LookaheadTarget(const QString &target, int &error)
{
    // Taken once: a second look at the same target (after the copy, say) must see the disk.
    const TListedEntry *e = m_scannedEntry;
    const QString *folder = m_scannedTargetFolder;
    m_scannedTargetFolder = nullptr;
    if (!e || !folder || folder->isEmpty() || e->targetError < 0 || m_diskSpanned)
        return nullptr;
    if (target.size() != folder->size() + e->name.size() || !target.startsWith(*folder) || !target.endsWith(e->name))
        return nullptr;
    error = e->targetError;
    return &e->targetSt;
}

void TTaskThread::ProcessFolder(const QString &subpath, bool forward)
{
    if (m_task->IsCompressed() && !m_task->CompressSeparate) {
        Log(lkFile, subpath);
        return;
    }
    if (forward)
        m_storage->PrepareDestFolder(subpath);
    else
        m_storage->PrepareSourceFolder(subpath);
}

void TTaskThread::ProcessFile(const QString &file, bool forward)
{
    // Between files: the outcome of earlier copies may end the run here. The first file waits
    // for the index.
    Settle(m_indexLoading ? stAll : stDone);
    PausePoint();
    if (Terminated())
        return;
    const bool compressed = m_task->IsCompressed();
    const bool encrypted = m_task->IsEncrypted();
    const int errorsBefore = FileErrorCount();
    QString storedDest; // set when the stored object is to be recorded in the index
    double storedTime = 0;
    if (forward && (compressed || encrypted)) {
        // The stored object differs from the source file: the index is the only record of it.
        const QString dest = m_storage->StoredPath(file);
        const double fileTime = FileTime(file);
        if (m_storage->IndexLoaded(true)) {
            if (TIndexFileItem *item = m_storage->FindIndexEntry(dest, true)) {
                if (m_storage->StoredObjectExists(m_task->StoredFileName(dest))) {
                    item->Seen = true;
                    if (CompareDateTimes(item->Time, fileTime) == 0) {
                        if (LogWants(lkSkipped))
                            Log(lkSkipped, Fmt(LangStr(QStringLiteral("Skipping unchanged \"%s\"."),
                                                       QStringLiteral("strBackupFileSkipUnchanged")),
                                               {file}));
                        return;
                    }
                }
            }
        }
        if (m_storage->IndexFilesUsable()) {
            storedDest = dest;
            storedTime = fileTime;
        }
    }
    ProcessFileStored(file, forward);
    // The index records the stored object only once it is stored: after a failure or a stop
    // the next run tries again.
    if (!storedDest.isEmpty() && !Terminated() && FileErrorCount() == errorsBefore)
        m_storage->RecordIndexEntry(storedDest, true, storedTime);
}

void TTaskThread::ProcessFileStored(const QString &file, bool forward)
{
    const bool compressed = m_task->IsCompressed();
    const bool encrypted = m_task->IsEncrypted();
    const QString name = compressed || encrypted ? QFileInfo(file).fileName() : QString();
    if (compressed || encrypted)
        FlushLog(); // archivers and encryptors may run for a while
    if (!forward || !compressed) {
        if (encrypted) {
            const QString enc = m_tempFolder + name + QLatin1Char('.') + m_encryptor->Extension();
            if (m_encryptor->Encrypt(file, enc) && m_storage->StoreEncryptedFile(file, enc))
                DeleteMovedSource(file);
            QFile::remove(enc);
        } else if (forward) {
            m_storage->StoreFile(file);
        } else {
            m_storage->StoreFileBack(file);
        }
    } else if (m_task->CompressSeparate) {
        const QString archive = m_tempFolder + name + QLatin1Char('.') + m_compressor->ArchiveExtension();
        if (m_compressor->CompressFile(file, archive)) {
            if (encrypted) {
                const QString enc = m_tempFolder + name + QLatin1Char('.') + m_encryptor->Extension();
                if (m_encryptor->Encrypt(archive, enc) && m_storage->StoreEncryptedFile(file, enc))
                    DeleteMovedSource(file);
                QFile::remove(enc);
            } else if (m_storage->StoreCompressedFile(file, archive)) {
                DeleteMovedSource(file);
            }
        }
        QFile::remove(archive);
    } else {
        Log(lkFile, file);
    }
}

bool TTaskThread::DeleteMovedSource(const QString &file)
{
    if (m_task->TaskAction != taMove)
        return true;
    if (DeleteFileForce(file)) {
        Log(lkFile, Fmt(LangStr(QStringLiteral("Source file deleted: %s."), QStringLiteral("strTaskMoveSourceFileDeleted")),
                        {file}));
        return true;
    }
    Log(lkError, Fmt(LangStr(QStringLiteral("Error deleting Source file: %s."), QStringLiteral("strTaskMoveSourceFileDeleteError")),
                     {file}));
    return false;
}

void TTaskThread::DeleteMovedSources()
{
    if (m_task->TaskAction != taMove)
        return;
    Log(lkInfo, LangStr(QStringLiteral("Deleting Source files..."), QStringLiteral("strTaskMoveDeleteSourceBegin")));
    for (int i = 0; i < m_sourceFiles.Count(); ++i) {
        const QString path = m_sourceFiles.At(i);
        if (path.endsWith(QLatin1Char('/')))
            continue; // listed folders stay
        if (DeleteFileForce(path))
            Log(lkFile, QStringLiteral("Source file deleted: %1.").arg(path));
        else
            Log(lkError, QStringLiteral("Error deleting Source file: %1.").arg(path));
    }
    Log(lkInfo, LangStr(QStringLiteral("...deletion done!"), QStringLiteral("strTaskMoveDeleteSourceDone")));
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
        ShowAlert(m_task, akFinish, abOK, LangStr(QStringLiteral("Task finished."), QStringLiteral("strTaskFinish")));
    }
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
    deleteLater();
}
