/*
 * Stores a run's files on an FTP server through one client connection. Uploads go to a temporary
 * name and are renamed into place; whether a file is needed is judged by the folder listing and
 * the index. CurrentFolder and m_listing belong together: ChangeFolder replaces both, and later
 * uploads, deletions and renames adjust the listing, so a lookup by bare name holds for the
 * current folder alone. Open must connect first, or it ends the run. Steps check for a stop in
 * between, because several helpers report failure just by ending the run.
 */
#include "backup/execution/TaskThreadStorageFtp.h"

#include "backup/execution/CurlLibrary.h"
#include "backup/execution/FileUtils.h"
#include "backup/execution/StorageCopyRules.h"
#include "backup/execution/TaskThread.h"
#include "backup/execution/UniqueFd.h"
#include "backup/tasks/CertificateFingerprint.h"
#include "backup/tasks/FormatText.h"
#include "backup/tasks/Task.h"
#include "common/Language.h"
#include "platform/FileNameCodec.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString Fmt(const QString &format, const QStringList &args) { return FormatText(format, args); }
QString Tr(const char *def, const char *key)
{
    return LangStr(QString::fromUtf8(def), QString::fromLatin1(key));
}

// Keeps the trailing slash so that the result compares directly with CurrentFolder: "/a/b.txt"
// gives "/a/", and a bare "b.txt" gives "/".
QString FolderOf(const QString &path)
{
    const int slash = int(path.lastIndexOf(u'/'));
    return slash < 0 ? QStringLiteral("/") : path.left(slash + 1);
}

QString NameOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Brings a folder to the one form used for CurrentFolder and for comparisons with it; an empty
// path becomes the root "/".
QString WithSlash(const QString &folder)
{
    QString f = TTask::NormalizeFtpPath(folder);
    if (f.isEmpty())
        return QStringLiteral("/");
    if (!f.endsWith(u'/'))
        f += u'/';
    return f;
}

} // namespace

TFtpStorage::TFtpStorage(TTask *task, TTaskThread *worker)
    : Task(task)
    , Worker(worker)
    , m_run(worker)
    , m_index(task, m_run, *this, *this)
    , m_ftp(std::make_unique<TFtpClient>())
{
    m_ftp->OnProtocol = [this](const QString &line) {
        if (Worker && Worker->LogWants(lkFtp))
            m_run.Log(lkFtp, line);
    };
    // During the removal of a partial upload a stop is not passed on to the client, since that
    // same stop would break the removal off.
    m_ftp->StopRequested = [this] { return m_run.Terminated() && !m_cleaningUp; };
    // A negative total is raised to 0 first, as the cast to an unsigned type would turn it into a
    // huge number.
    m_ftp->OnWorkBegin = [this](bool upload, qint64 total) {
        if (Worker)
            Worker->SetProgress(upload ? QStringLiteral("Upload") : QStringLiteral("Download"),
                                uint64_t(std::max<qint64>(total, 0)));
    };
    m_ftp->OnWork = [this](qint64 done) {
        if (Worker)
            Worker->SetProgressDone(uint64_t(done));
    };
    m_ftp->OnDisconnected = [this] { HandleDisconnect(); };
}

TFtpStorage::~TFtpStorage() = default;

QString TFtpStorage::UploadTempPath(const QString &remotePath)
{
    // Of fixed length, so that any name the server takes can be uploaded, and the same for
    // each target, so that an upload broken off is replaced by the next one of that file.
    const QByteArray hash = QCryptographicHash::hash(NameOf(remotePath).toUtf8(), QCryptographicHash::Sha1);
    // The first 8 bytes of the hash give 16 hex digits, so the temporary name has 4 + 16 + 3 = 23
    // characters however long the real name is. It lies in the target's own folder, so the final
    // rename stays within that folder.
    return FolderOf(remotePath) + QStringLiteral(".bh~") + QString::fromLatin1(hash.left(8).toHex())
           + QStringLiteral(".up");
}

TFtpClientSettings TFtpStorage::ClientSettings() const { return ClientSettingsFor(*Task); }

TFtpClientSettings TFtpStorage::ClientSettingsFor(const TTask &task)
{
    TFtpClientSettings s;
    const TFtpServerConnection &c = task.DestFTP;
    s.Host = task.FtpHost();
    s.Port = task.FtpPort();
    s.User = task.FtpLogin();
    s.Password = task.FtpPassword();
    s.Passive = c.PassiveMode;
    s.ProxyUse = c.ProxyUse;
    s.ProxyHost = c.ProxyAddress;
    s.ProxyPort = c.ProxyPort;
    // Given whether or not ProxyAuthUse is set, as the settings dialog keeps them.
    s.ProxyUser = c.ProxyAuthLogin;
    s.ProxyPassword = c.ProxyAuthPassword;
    // A timeout of 0 or less becomes 60 seconds.
    s.TimeoutSeconds = c.TimeOut > 0 ? c.TimeOut : 60;
    // A mode that is neither plain nor required is treated as TLS when offered.
    s.Tls = c.TlsMode == ftmPlain      ? TFtpClientSettings::TlsMode::Plain
            : c.TlsMode == ftmRequired ? TFtpClientSettings::TlsMode::Required
                                       : TFtpClientSettings::TlsMode::WhenOffered;
    // A pin that is no fingerprint (edited by hand) pins nothing: the authorities decide.
    s.PinnedCertificate = TCertificateFingerprint::Normalize(c.TlsPinnedCertificate);
    return s;
}

QString TFtpStorage::BaseFolder() const { return WithSlash(Task->FtpDestFolder(-1)); }

// With the base "/backup/", the file "/backup/a/b.txt" gives "a/". A file directly in the base
// folder and a file outside it both give an empty string.
QString TFtpStorage::RelativeFolder(const QString &file) const
{
    const QString base = BaseFolder();
    const QString folder = FolderOf(file);
    return folder.startsWith(base) ? folder.mid(base.size()) : QString();
}

// ---------------------------------------------------------------- connection

void TFtpStorage::Connect()
{
    // Without the FTP library no attempt can succeed: say so once instead of retrying.
    if (const TCurlLibrary &curl = TCurlLibrary::Instance(); !curl.Loaded()) {
        m_run.Log(lkError, QStringLiteral("The FTP client cannot start: %1").arg(curl.Error()));
        return;
    }
    // While this is set HandleDisconnect returns at once, so a connection lost during an attempt
    // does not start a second Connect inside this one.
    Connecting = true;
    m_ftp->SetSettings(ClientSettings());
    const QString host = m_ftp->Settings().Host;
    const int port = m_ftp->Settings().Port;
    const int retries = Task->DestFTP.ReconnectRetries;
    const int pause = Task->DestFTP.PauseBeforeRetry;
    for (;;) {
        if (!m_ftp->Connected()) {
            const QString text = QStringLiteral("Connecting to FTP server at '%1:%2'...").arg(host).arg(port);
            if (Worker)
                Worker->SetProgress(text, 100);
            m_run.Log(lkInfo, text);
            if (!m_ftp->Connect() && !m_ftp->LastError().isEmpty())
                m_run.Log(lkInfo, m_ftp->LastError());
        }
        if (m_ftp->Connected()) {
            for (const QString &line : m_ftp->Greeting())
                m_run.Log(lkInfo, QStringLiteral("Login message: %1").arg(line));
            break;
        }
        // The server's TLS does not change between attempts: say why and stop trying.
        if (ReportTlsRefusal())
            break;
        ++ConnectAttempts;
        m_run.Log(lkError, QStringLiteral("Can't connect to %1. Retry attempts remained: %2.")
                               .arg(host)
                               .arg(std::max(0, retries - ConnectAttempts)));
        // The limit counts attempts, the first one included: with 3 there are up to three, logged
        // with 2, 1 and 0 remaining, and with 0 there is still one.
        if (ConnectAttempts >= retries || m_run.Terminated())
            break;
        if (pause > 0) {
            m_run.Log(lkWarning, QStringLiteral("Pause before next retry: %1 seconds.").arg(pause));
            // A pause of 5 seconds is passed as 11 half seconds; a wait that answers false ends
            // the attempts.
            if (Worker && !Worker->WaitHalfSeconds(pause * 2 + 1))
                break;
        }
    }
    // The count starts afresh for the next loss of connection. Nothing is returned, so a caller
    // has to ask the client whether it is connected.
    ConnectAttempts = 0;
    Connecting = false;
}

// Answers true when TLS is the reason for the failed connection and the reason has been logged;
// false leaves Connect free to try again.
bool TFtpStorage::ReportTlsRefusal()
{
    const QString seen = m_ftp->PeerCertificate();
    switch (m_ftp->LastTlsFailure()) {
    case TFtpClient::TlsFailure::None: return false;
    case TFtpClient::TlsFailure::NotOffered:
        m_run.Log(lkError,
                  QStringLiteral("The FTP server %1 does not offer TLS, which this task requires; the login "
                                 "was not sent.")
                      .arg(m_ftp->Settings().Host));
        return true;
    case TFtpClient::TlsFailure::Untrusted: break;
    }
    const QString pinned = m_ftp->Settings().PinnedCertificate;
    // Without a fingerprint there is nothing the user could be told to trust, so the message
    // offers no command.
    if (seen.isEmpty()) {
        m_run.Log(lkError,
                  QStringLiteral(
                      "The FTP server's TLS certificate could not be verified; the login was not sent."));
        return true;
    }
    const QString howToTrust =
        QStringLiteral("If this is the server's own certificate, trust it for this task with: "
                       "brackenholdctl trust-certificate %1 %2")
            .arg(Task->ID, seen);
    if (pinned.isEmpty())
        m_run.Log(
            lkError,
            QStringLiteral("The FTP server's TLS certificate is not trusted (SHA-256 fingerprint %1); the "
                           "login was not sent. %2")
                .arg(seen, howToTrust));
    else
        m_run.Log(
            lkError,
            QStringLiteral("The FTP server's TLS certificate (SHA-256 fingerprint %1) is not the one trusted "
                           "for this task (%2); the login was not sent. %3")
                .arg(seen, pinned, howToTrust));
    return true;
}

// Reached through the client's callback when a connection is lost in the middle of work; after a
// stop the loss is logged but no new connection is made.
void TFtpStorage::HandleDisconnect()
{
    if (Connecting)
        return;
    m_run.Log(lkError, QStringLiteral("Connection to %1 failed!").arg(m_ftp->Settings().Host));
    if (!m_run.Terminated())
        Connect();
}

void TFtpStorage::Open()
{
    Connect();
    // Connect gives no result of its own, so the connection is checked here, and a run without one
    // ends before anything is stored.
    if (!m_ftp->Connected())
        m_run.Terminate();
}

void TFtpStorage::Close() {}

// ---------------------------------------------------------------- server operations

bool TFtpStorage::ChangeFolder(const QString &path)
{
    const QString folder = WithSlash(path);
    QList<TFtpEntry> entries;
    // On failure CurrentFolder and the listing both stay as they were, so they still describe the
    // same folder.
    if (!m_ftp->List(folder, entries))
        return false;
    CurrentFolder = folder;
    m_listing.clear();
    for (const TFtpEntry &e : std::as_const(entries))
        if (e.Name != QLatin1String(".") && e.Name != QLatin1String(".."))
            m_listing.insert(e.Name, e);
    return true;
}

bool TFtpStorage::MakePath(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString prefix = QStringLiteral("/");
    for (const QString &part : parts) {
        prefix += part + u'/';
        // Making a folder is tried after listing it has failed, so existing parents are left
        // alone. For "/a/b" the steps are "/a/" and then "/a/b/", with the slash cut off for
        // MakeDir, and CurrentFolder ends at the last one.
        if (!ChangeFolder(prefix) && !(m_ftp->MakeDir(prefix.chopped(1)) && ChangeFolder(prefix)))
            return false;
    }
    // The root has no parts to walk through, so it is listed directly.
    return parts.isEmpty() ? ChangeFolder(prefix) : true;
}

bool TFtpStorage::UploadReplacing(const QString &localPath, const QString &remotePath)
{
    const QString temp = UploadTempPath(remotePath);
    // The target is untouched up to this point: an upload that fails costs the temporary file, not
    // the copy already stored.
    if (!m_ftp->Upload(localPath, temp)) {
        RemovePartialUpload(temp);
        return false;
    }
    if (!m_ftp->Rename(temp, remotePath)) {
        // Servers that do not rename over an existing file: take the old one away first.
        const QString error = m_ftp->LastError();
        // The old file is deleted after its replacement is complete on the server, and the
        // connection is checked first because the rename may have failed through its loss.
        if (!(m_ftp->Connected() && m_ftp->DeleteFile(remotePath) && m_ftp->Rename(temp, remotePath))) {
            if (m_ftp->Connected())
                m_ftp->DeleteFile(temp);
            return false;
        }
    }
    // The listing is brought up to date by hand instead of being read again, so that FileExists
    // and RemoteSize know the new file; its size is taken from the local one.
    if (FolderOf(remotePath) == CurrentFolder) {
        TFtpEntry e;
        e.Name = NameOf(remotePath);
        e.Size = qint64(FileSize64(localPath));
        m_listing.insert(e.Name, e);
    }
    return true;
}

void TFtpStorage::RemovePartialUpload(const QString &temp)
{
    // Also after a Stop, which breaks the connection off: the part uploaded would stay on the
    // server under its temporary name. A connection made again for that is made quietly.
    m_cleaningUp = true;
    // Connecting is borrowed here to keep HandleDisconnect from logging and reconnecting. The
    // earlier value is put back instead of a plain false, so a caller that had set it finds it
    // unchanged.
    const bool connecting = Connecting;
    Connecting = true;
    if (m_ftp->Connected() || m_ftp->Connect())
        m_ftp->DeleteFile(temp);
    Connecting = connecting;
    m_cleaningUp = false;
}

bool TFtpStorage::ServerDelete(const QString &path)
{
    if (!m_ftp->DeleteFile(path))
        return false;
    if (FolderOf(path) == CurrentFolder)
        m_listing.remove(NameOf(path));
    return true;
}

// The old name leaves the listing but the new one is not entered, so code that needs the new name
// there has to list the folder again.
bool TFtpStorage::ServerRename(const QString &from, const QString &to)
{
    if (!m_ftp->Rename(from, to))
        return false;
    if (FolderOf(from) == CurrentFolder)
        m_listing.remove(NameOf(from));
    return true;
}

// May change CurrentFolder as a side effect, because the answer comes from the listing of the
// path's own folder. A folder that cannot be listed, and a directory with that name, both count as
// no file.
bool TFtpStorage::FileExists(const QString &path)
{
    const QString folder = FolderOf(path);
    if (folder != CurrentFolder && !ChangeFolder(folder))
        return false;
    const auto it = m_listing.constFind(NameOf(path));
    return it != m_listing.cend() && !it->IsDir;
}

// Gives -1 for a missing name, which keeps it apart from an empty file of size 0. The name is
// looked up in the current listing, so the right folder must have been entered before.
qint64 TFtpStorage::RemoteSize(const QString &name) const
{
    const auto it = m_listing.constFind(name);
    return it == m_listing.cend() ? -1 : it->Size;
}

// ---------------------------------------------------------------- folders

bool TFtpStorage::CreateFolder(const QString &path)
{
    if (Worker)
        Worker->ResetRetryErrors();
    bool done = false;
    for (;;) {
        if (!m_ftp->Connected())
            Connect();
        m_run.Log(lkFile, QStringLiteral("Creating directory '%1'").arg(path));
        done = MakePath(path);
        if (done || m_run.Terminated())
            break;
        const int remaining = Worker ? Worker->RemainingRetries() : 0;
        m_run.Log(lkError, QStringLiteral("Can't create directory %1. Retry attempts remained: %2.")
                               .arg(path)
                               .arg(remaining));
        if (!Worker || Worker->RetriesLeft() <= 0)
            break;
        const int pause = Worker->RetryPause();
        if (pause > 0) {
            m_run.Log(lkWarning, QStringLiteral("Pause before next retry: %1 seconds.").arg(pause));
            // A wait that is cut short returns here, without the final error line and without
            // ending the run itself.
            if (!Worker->WaitHalfSeconds(pause * 2 + 1))
                return false;
        }
    }
    // Files meant for this folder would have nowhere to go, so the run ends here; callers see that
    // through Terminated as well as through the result.
    if (!done) {
        m_run.Log(lkError, QStringLiteral("Error creating directory '%1'").arg(path));
        m_run.Terminate();
        return false;
    }
    return true;
}

bool TFtpStorage::EnterFolder(const QString &path)
{
    if (Worker)
        Worker->ResetRetryErrors();
    // The first try is not a retry: the folder is always tried once, then up to the retry count
    // again. A folder that cannot be made stops the run inside CreateFolder.
    const int retries = Worker ? Worker->RemainingRetries() : 0;
    bool changed = false;
    // CreateFolder leaves the new folder as the current one when it succeeds, and the comparison
    // makes sure of that before the loop ends.
    for (int attempt = 0; !changed && attempt <= retries && !m_run.Terminated(); ++attempt)
        changed = ChangeFolder(path) || (CreateFolder(path) && CurrentFolder == WithSlash(path));
    if (!changed && !m_run.Terminated())
        m_run.Log(lkFile, QStringLiteral("Can't change to directory '%1' (Retry apptemts count: %2)")
                              .arg(path)
                              .arg(Worker ? Worker->RemainingRetries() : 0));
    // The next operation reports the failure, where it has something to say about it.
    return true;
}

void TFtpStorage::PrepareDestFolder(const QString &sourceFolder)
{
    const QString dest = WithSlash(Task->FtpSourceToDestPath(sourceFolder));
    // The listing is kept while files of the same folder follow one another, which saves a request
    // to the server for each of them.
    if (dest != CurrentFolder)
        EnterFolder(dest);
}

void TFtpStorage::PrepareSourceFolder(const QString &) {}

QString TFtpStorage::StoredPath(const QString &sourceFile) { return Task->FtpSourceToDestPath(sourceFile); }

bool TFtpStorage::StoredObjectExists(const QString &path)
{
    return FileExists(path); // from the folder's listing, read once per folder
}

// ---------------------------------------------------------------- files

bool TFtpStorage::StoreFile(const QString &sourceFile)
{
    if (!MayCopy(*Task, m_index, sourceFile, true))
        return false;
    const QString dest = Task->FtpSourceToDestPath(sourceFile);
    const uint64_t size = FileSize64(sourceFile);
    // Read before the upload: if the source changes later, the recorded time is older than the
    // file and the next run sees it as newer.
    const double time = FileTime(sourceFile);
    const int errorsBefore = m_run.FileErrorCount();
    m_copyMissed = false;
    const bool uploaded = UploadIfNeeded(sourceFile, dest);
    // A stop need not raise the error count, so it is flagged here; otherwise the index would be
    // told that the copy went well.
    if (!uploaded && m_run.Terminated())
        m_copyMissed = true;
    // The file's size is added whether or not it was uploaded, so that skipped files also move the
    // progress on.
    if (Worker)
        Worker->AddProgress(size);
    // A false result alone is no missed copy, as the file may simply not have needed one. Either
    // the flag or a higher error count tells the index that the copy is missing.
    if (m_index.Usable())
        m_index.RecordCopy(dest, true, time, m_copyMissed || m_run.FileErrorCount() != errorsBefore);
    return uploaded;
}

bool TFtpStorage::StoreFileBack(const QString &) { return false; }

// The order of the questions matters: first what to do with an existing target, then an empty
// source, then a source that cannot be opened or is in use, and the upload last. True means that
// the file was uploaded; a skip, a refusal and a failure all give false.
bool TFtpStorage::UploadIfNeeded(const QString &source, const QString &dest)
{
    const QString folder = FolderOf(dest);
    if (CurrentFolder != folder)
        EnterFolder(folder);
    if (m_run.Terminated())
        return false;

    // A source that cannot be opened is not in use (nobody's lock keeps it shut): it is
    // reported as a failed copy with the system's reason.
    TUniqueFd probe(::open(platform::encodeFileName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    // The error number is taken at once, before another call can change it; 0 means that the
    // source could be opened.
    const int openError = probe.get() < 0 ? errno : 0;
    const bool inUse = probe.get() >= 0 && FileInUse(probe.get());
    // The descriptor served the two checks alone and is closed before any question to the user or
    // the upload.
    probe.reset();
    const qint64 size = qint64(FileSize64(source));
    qint64 remoteSize = RemoteSize(NameOf(dest));
    const bool exists = FileExists(dest);
    const bool sync = Task->TaskAction == taSynchronize;

    // Without a loaded index the comparison stays 1, so the source counts as newer than what is
    // stored.
    if (exists) {
        // Server times are never read: only the index knows what was stored.
        int comparison = 1;
        if (m_index.Loaded(true)) {
            const double srcTime = FileTime(source);
            const double idxTime = m_index.IndexedTime(dest, true);
            // Times are counted in days, so the factor turns the difference into milliseconds.
            // Half a millisecond counts as equal, and a source 2 seconds newer gives 2000 and so
            // 1. A path without a record has time 0, which makes a present-day source newer.
            const double diff = (srcTime - idxTime) * 86400000.0;
            comparison = diff >= 1.0 ? 1 : (diff <= -1.0 ? -1 : 0);
        }
        // A version is kept just where the old file is about to be replaced: for an older source
        // when BackupOverwriteNeverDestination is set, or for a newer one that can be opened and
        // may be copied. Equal times and synchronizations make no version here.
        if (!sync
            && ((comparison < 0 && Task->BackupOverwriteNeverDestination)
                || (comparison > 0 && !openError && (!inUse || Task->BackupCopyInUseFiles)))) {
            SaveVersion(dest);
            if (m_run.Terminated())
                return false;
            // SaveVersion may have renamed the target away or listed the versions folder, so the
            // target's folder is read again. If the file was moved, the remote size is now -1 and
            // the question about an empty source below is not asked.
            ChangeFolder(folder);
            remoteSize = RemoteSize(NameOf(dest));
        }
        if (!ReplaceExisting(m_run, *Task, source, dest, comparison, sync, size, remoteSize))
            return false;
    }
    if (m_run.Terminated())
        return false;
    if (size == 0 && remoteSize > 0 && !EmptySourceGoesOn(m_run, *Task, source, dest, false))
        return false;
    // The copy is announced first even though it must fail, so the error follows the line it
    // belongs to; if the announcement is refused, no error is reported.
    if (openError) {
        if (AnnounceCopy(m_run, source, dest))
            ReportCopyError(m_run, source, dest, SystemErrorText(openError), openError);
        return false;
    }
    if (inUse) {
        if (!InUseSourceGoesOn(m_run, *Task, source, dest)) {
            // A file passed over because it is in use counts as missed, which keeps the index from
            // recording it as copied. The case of a stop is flagged in StoreFile.
            m_copyMissed = !m_run.Terminated();
            return false;
        }
    } else if (!AnnounceCopy(m_run, source, dest)) {
        return false;
    }
    if (m_run.Terminated())
        return false;

    if (UploadSettled(source, dest))
        return true;
    if (!m_run.Terminated())
        ReportCopyError(m_run, source, dest, m_ftp->LastError(), 0);
    return false;
}

bool TFtpStorage::UploadSettled(const QString &source, const QString &dest)
{
    // A file written to while it is uploaded (a growing log) would be kept as a stale prefix
    // that later runs take for the source: it is uploaded again while it changes, a few times,
    // and then left to the next run (its index entry keeps the time of what was there before).
    const QByteArray name = platform::encodeFileName(source);
    struct stat before;
    // Without a first stamp there is nothing to compare with, so the file is uploaded once and
    // that result stands.
    if (::stat(name.constData(), &before) != 0)
        return UploadReplacing(source, dest);
    for (int attempt = 0;; ++attempt) {
        if (!UploadReplacing(source, dest))
            return false;
        struct stat now;
        // A source that has vanished after its upload cannot be compared any more, and the
        // uploaded copy is accepted.
        if (::stat(name.constData(), &now) != 0 || SameFileStamp(before, now))
            return true;
        // The stamp taken after this upload is the starting point for the next, so each round
        // looks for changes during its own upload.
        before = now;
        // The count starts at 0, so a limit of 2 would allow three uploads. The last one stays on
        // the server and the answer is true, while the flag tells the index not to take it as a
        // finished copy.
        if (attempt == ChangedSourceRetries) {
            m_copyMissed = true;
            ReportUnsettledSource(m_run, source);
            return true;
        }
        if (m_run.Terminated())
            return false;
    }
}

// Uploads a file prepared in the temporary folder, once the user has not answered Stop. The result
// is false after a stop as well as after a failed upload.
bool TFtpStorage::StoreTemporary(const QString &temp, const QString &target, const QString &shownTarget)
{
    const QString text =
        Fmt(Tr("Uploading temporary file from \"%s\" to \"%s\".", "strBackupFtpTmpFileUpload"),
            {temp, shownTarget});
    m_run.Log(lkFile, text);
    if (m_run.Alert(akFileOperation, abContinue | abStop, text) == arStop) {
        m_run.Terminate();
        return false;
    }
    const QString folder = FolderOf(target);
    if (folder != CurrentFolder)
        EnterFolder(folder);
    const bool ok = !m_run.Terminated() && UploadReplacing(temp, target);
    // The local file has served its purpose after the attempt, so it is removed whether or not the
    // upload worked.
    QFile::remove(temp);
    return ok;
}

// The stored names follow the local storage (the destination path plus the archiver's or
// encryptor's extension, and the archive name with its extension replaced when encrypted),
// and the message names the file actually written.
bool TFtpStorage::StoreEncryptedFile(const QString &sourceFile, const QString &encryptedFile)
{
    // The name comes from the encrypted file and the folder from the source: "/backup/a/b.txt"
    // with "b.txt.enc" gives "/backup/a/b.txt.enc".
    const QString target =
        FolderOf(Task->FtpSourceToDestPath(sourceFile)) + QFileInfo(encryptedFile).fileName();
    return StoreTemporary(encryptedFile, target, target);
}

bool TFtpStorage::StoreCompressedFile(const QString &sourceFile, const QString &archive)
{
    const QString target = FolderOf(Task->FtpSourceToDestPath(sourceFile)) + QFileInfo(archive).fileName();
    return StoreTemporary(archive, target, target);
}

bool TFtpStorage::StoreArchive(const QString &archive)
{
    const QString target = ArchiveWorkPath();
    return StoreTemporary(archive, target, target);
}

bool TFtpStorage::StoreEncryptedArchive(const QString &encryptedArchive)
{
    // The archive goes to whatever folder is current, so the destination folder has to be entered
    // before this is called.
    const QString target = WithSlash(CurrentFolder) + QFileInfo(Task->EncryptedArchiveFileName()).fileName();
    return StoreTemporary(encryptedArchive, target, target);
}

QString TFtpStorage::ArchiveWorkPath()
{
    return WithSlash(CurrentFolder) + QFileInfo(Task->ArchiveFileName()).fileName();
}

QString TFtpStorage::WorkPath(const QString &fileName) { return WithSlash(CurrentFolder) + fileName; }

// ---------------------------------------------------------------- index file

bool TFtpStorage::LocateIndexFile(const QString &name, QString &path, bool forward)
{
    if (!forward)
        return false;
    // A configured folder is entered with EnterFolder, which makes it when it is missing; the root
    // can only be listed.
    if (!Task->FtpDestFolder(-1).isEmpty())
        EnterFolder(BaseFolder());
    else if (CurrentFolder != BaseFolder())
        ChangeFolder(BaseFolder());
    // EnterFolder answers true even when it failed, so the current folder itself is compared
    // before its listing is relied on.
    if (m_run.Terminated() || CurrentFolder != BaseFolder() || !m_listing.contains(name))
        return false;
    return m_ftp->Download(CurrentFolder + name, path, true);
}

bool TFtpStorage::LocateIndexTarget(const QString &, QString &, bool forward)
{
    if (!forward)
        return false;
    // Leaves the base folder as the current one. StoreIndexFile builds its target from
    // CurrentFolder, so nothing may change the folder between the two calls.
    EnterFolder(BaseFolder());
    return !m_run.Terminated() && CurrentFolder == BaseFolder();
}

bool TFtpStorage::StoreIndexFile(const QString &tempIndexFile, bool forward)
{
    if (!forward)
        return false;
    const QString target = WithSlash(CurrentFolder) + QFileInfo(tempIndexFile).fileName();
    const bool ok = UploadReplacing(tempIndexFile, target);
    QFile::remove(tempIndexFile);
    if (!ok)
        m_run.Log(lkError, Fmt(Tr("Can't copy file \"%s\" to \"%s\"!", "strBackupFileCopyErrorNoDesc"),
                               {tempIndexFile, target}));
    return ok;
}

bool TFtpStorage::DeleteIndexFile(bool forward)
{
    const QString folder = WithSlash(forward ? Task->FtpDestFolder(-1) : Task->FtpDestFolder(0));
    return ServerDelete(folder + Task->IndexFileName());
}

// ---------------------------------------------------------------- versions and obsolete files

QString TFtpStorage::CopyName(const QString &file, const QString &folder, const QString &word, int quota,
                              bool obsolete)
{
    const QString fileName = NameOf(file);
    QString name;
    for (;;) {
        name = DatedCopyName(folder, fileName, word);
        if (!FileExists(name) || m_run.Terminated())
            break;
        QThread::msleep(200); // a second copy within one second waits for the next second
    }
    // The folder is listed afresh so that copies made since the last listing are counted too. A
    // quota of 0 or less removes no old copies.
    if (quota > 0 && ChangeFolder(folder)) {
        // The names are gathered first because ServerDelete takes entries out of m_listing, which
        // must not happen while it is being walked through.
        QStringList names;
        for (const TFtpEntry &e : std::as_const(m_listing))
            if (!e.IsDir)
                names << e.Name;
        for (const QString &old : CopiesOverQuota(names, fileName, word, quota)) {
            if (m_run.Terminated())
                break;
            LogCopyOverQuota(m_run, folder + old, obsolete);
            ServerDelete(folder + old);
        }
    }
    return name;
}

QString TFtpStorage::MakeVersionName(const QString &file)
{
    const bool toArchive = Task->VersionsKeepType == vkArcFolder;
    const QString folder =
        WithSlash(CopyFolderFor(toArchive, toArchive ? WithSlash(Task->VersionsArchiveFolder()) : QString(),
                                Task->VersionsKeepArcFolderKeepStruct, BaseFolder(), RelativeFolder(file)));
    // An existing folder is simply entered. CreateFolder comes second because it logs, retries and
    // may end the run; the empty name returned on failure makes SaveVersion give up.
    if (!ChangeFolder(folder) && !CreateFolder(folder)) {
        ReportVersionsFolderInvalid(m_run, folder);
        return QString();
    }
    return CopyName(file, folder, QStringLiteral("Version"), Task->VersionsKeepFilesNum, false);
}

QString TFtpStorage::MakeObsoleteName(const QString &file)
{
    const bool toArchive = Task->DeleteKind == adkMoveArcFolder;
    const QString folder =
        WithSlash(CopyFolderFor(toArchive, toArchive ? WithSlash(Task->DeletedArchiveFolder()) : QString(),
                                Task->ArchiveFolderKeepStruct, BaseFolder(), RelativeFolder(file)));
    // CreateFolder also serves for a folder that exists, since MakePath makes just the missing
    // parts.
    if (!CreateFolder(folder)) {
        ReportObsoleteFolderInvalid(m_run, folder, m_ftp->LastError(), 0);
        return QString();
    }
    return CopyName(file, folder, QStringLiteral("Obsolete"), Task->KeepDeletedFilesNum, true);
}

void TFtpStorage::SaveVersion(const QString &target)
{
    if (!VersionWanted(*Task))
        return;
    const QString name = MakeVersionName(target);
    if (m_run.Terminated() || name.isEmpty() || !ConfirmVersion(m_run, target, name))
        return;
    // The version is made by moving the stored file, not by copying it, so the target's name is
    // free afterwards and the caller must list its folder again.
    if (!ServerRename(target, name))
        ReportVersionFailure(m_run, target);
}

void TFtpStorage::ProcessObsolete(bool forward)
{
    // The general check comes before the first file is touched, and FileExists is handed to it so
    // that it can look at the server. The way back has nothing to treat here.
    if (!forward || !ObsoleteTreatmentWanted(m_run, *Task, m_index, true, [this](const QString &path) {
            return FileExists(path);
        }))
        return;
    m_index.List(true).ForEach([this](TIndexFileItem *item) {
        if (item->Seen || m_run.Terminated())
            return;
        if (FileExists(item->Path))
            TreatObsoleteFtp(item->Path);
        // After a stop the record is kept, as its file may still be waiting for treatment. A
        // record whose file was already gone from the server is simply dropped.
        if (!m_run.Terminated())
            m_index.Remove(item, true);
    });
}

void TFtpStorage::TreatObsoleteFtp(const QString &path)
{
    // Both kinds of deletion remove the file outright on the server; any other kind moves it under
    // a dated name.
    if (Task->DeleteKind == adkDelete || Task->DeleteKind == adkDeleteRecycle) {
        if (!AnnounceObsoleteDeletion(m_run, path))
            return;
        if (!ServerDelete(path)) {
            ReportObsoleteDeletionFailure(m_run, path);
            return;
        }
        if (Task->DeleteEmptyFolders)
            RemoveEmptyServerFolders(FolderOf(path));
        return;
    }
    const QString name = MakeObsoleteName(path);
    if (name.isEmpty() || m_run.Terminated()
        || !ConfirmObsoleteMove(m_run, path, name, "strBackupObsoleteFileSave"))
        return;
    if (!ServerRename(path, name))
        ReportObsoleteMoveFailure(m_run, path, name);
}

// Climbs from the given folder to its parents: "/b/a/" is tried as "/b/a" and then "/b". It stops
// at the first folder that holds an entry, cannot be listed or cannot be removed. The path is
// empty after the topmost name, so the root itself is not tried.
void TFtpStorage::RemoveEmptyServerFolders(const QString &folder)
{
    QString current = folder;
    while (current.endsWith(u'/'))
        current.chop(1);
    while (!current.isEmpty() && !m_run.Terminated()) {
        QList<TFtpEntry> entries;
        // Listed through the client directly, so CurrentFolder and m_listing are not replaced
        // while climbing.
        if (!m_ftp->List(current + u'/', entries))
            return;
        for (const TFtpEntry &e : std::as_const(entries))
            if (e.Name != QLatin1String(".") && e.Name != QLatin1String(".."))
                return;
        m_run.Log(lkFile, QStringLiteral("Deleting empty obsolete folder: ") + current);
        if (!m_ftp->RemoveDir(current))
            return;
        // If the current folder was the removed one or lay inside it, the pair is cleared, so the
        // next lookup lists its folder anew instead of using entries that are gone.
        if (CurrentFolder.startsWith(current + u'/')) {
            CurrentFolder.clear();
            m_listing.clear();
        }
        current = current.left(current.lastIndexOf(u'/'));
    }
}
