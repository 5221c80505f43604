#include "backup/execution/TaskThreadStorageFtp.h"

#include "backup/execution/FileUtils.h"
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
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString Fmt(const QString &format, const QStringList &args) { return FormatText(format, args); }
QString Tr(const char *def, const char *key) { return LangStr(QString::fromUtf8(def), QString::fromLatin1(key)); }
QString Num(qint64 n) { return QString::number(n); }

QString FolderOf(const QString &path)
{
    const int slash = int(path.lastIndexOf(u'/'));
    return slash < 0 ? QStringLiteral("/") : path.left(slash + 1);
}

QString NameOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString WithSlash(const QString &folder)
{
    QString f = TTask::NormalizeFtpPath(folder);
    if (f.isEmpty())
        return QStringLiteral("/");
    if (!f.endsWith(u'/'))
        f += u'/';
    return f;
}

// The name a version or obsolete copy was made from ("a (Version 2007-03-15 14-05-09).txt"
// gives "a.txt"); any other name maps to itself. The word is matched without regard to case.
QString CopyBaseName(const QString &name, const QString &word)
{
    const QRegularExpression re(QStringLiteral("^(.*) \\(%1 \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}\\)(\\.[^.]*)?$")
                                    .arg(QRegularExpression::escape(word)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(name);
    return m.hasMatch() ? m.captured(1) + m.captured(2) : name;
}

} // namespace

TFtpStorage::TFtpStorage(TTask *task, TTaskThread *worker)
    : TLocalStorage(task, worker), m_ftp(std::make_unique<TFtpClient>())
{
    m_ftp->OnProtocol = [this](const QString &line) {
        if (Worker && Worker->LogWants(lkFtp))
            Log(lkFtp, line);
    };
    m_ftp->StopRequested = [this] { return Terminated(); };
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
    return FolderOf(remotePath) + QStringLiteral(".bh~") + QString::fromLatin1(hash.left(8).toHex()) +
           QStringLiteral(".up");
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
    s.TimeoutSeconds = c.TimeOut > 0 ? c.TimeOut : 60;
    s.Tls = c.TlsMode == ftmPlain       ? TFtpClientSettings::TlsMode::Plain
            : c.TlsMode == ftmRequired  ? TFtpClientSettings::TlsMode::Required
                                        : TFtpClientSettings::TlsMode::WhenOffered;
    // A pin that is no fingerprint (edited by hand) pins nothing: the authorities decide.
    s.PinnedCertificate = TCertificateFingerprint::Normalize(c.TlsPinnedCertificate);
    return s;
}

QString TFtpStorage::BaseFolder() const { return WithSlash(Task->FtpDestFolder(-1)); }

QString TFtpStorage::RelativeFolder(const QString &file) const
{
    const QString base = BaseFolder();
    const QString folder = FolderOf(file);
    return folder.startsWith(base) ? folder.mid(base.size()) : QString();
}

// ---------------------------------------------------------------- connection

void TFtpStorage::Connect()
{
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
            Log(lkInfo, text);
            if (!m_ftp->Connect() && !m_ftp->LastError().isEmpty())
                Log(lkInfo, m_ftp->LastError());
        }
        if (m_ftp->Connected()) {
            for (const QString &line : m_ftp->Greeting())
                Log(lkInfo, QStringLiteral("Login message: %1").arg(line));
            break;
        }
        // The server's TLS does not change between attempts: say why and stop trying.
        if (ReportTlsRefusal())
            break;
        ++ConnectAttempts;
        Log(lkError, QStringLiteral("Can't connect to %1. Retry attempts remained: %2.")
                         .arg(host)
                         .arg(std::max(0, retries - ConnectAttempts)));
        if (ConnectAttempts >= retries || Terminated())
            break;
        if (pause > 0) {
            Log(lkWarning, QStringLiteral("Pause before next retry: %1 seconds.").arg(pause));
            if (Worker && !Worker->WaitHalfSeconds(pause * 2 + 1))
                break;
        }
    }
    ConnectAttempts = 0;
    Connecting = false;
}

bool TFtpStorage::ReportTlsRefusal()
{
    const QString seen = m_ftp->PeerCertificate();
    switch (m_ftp->LastTlsFailure()) {
    case TFtpClient::TlsFailure::None:
        return false;
    case TFtpClient::TlsFailure::NotOffered:
        Log(lkError, QStringLiteral("The FTP server %1 does not offer TLS, which this task requires; the login "
                                   "was not sent.").arg(m_ftp->Settings().Host));
        return true;
    case TFtpClient::TlsFailure::Untrusted:
        break;
    }
    const QString pinned = m_ftp->Settings().PinnedCertificate;
    if (seen.isEmpty()) {
        Log(lkError, QStringLiteral("The FTP server's TLS certificate could not be verified; the login was not sent."));
        return true;
    }
    const QString howToTrust = QStringLiteral("If this is the server's own certificate, trust it for this task with: "
                                              "brackenholdctl trust-certificate %1 %2").arg(Task->ID, seen);
    if (pinned.isEmpty())
        Log(lkError, QStringLiteral("The FTP server's TLS certificate is not trusted (SHA-256 fingerprint %1); the "
                                    "login was not sent. %2").arg(seen, howToTrust));
    else
        Log(lkError, QStringLiteral("The FTP server's TLS certificate (SHA-256 fingerprint %1) is not the one trusted "
                                    "for this task (%2); the login was not sent. %3").arg(seen, pinned, howToTrust));
    return true;
}

void TFtpStorage::HandleDisconnect()
{
    if (Connecting)
        return;
    Log(lkError, QStringLiteral("Connection to %1 failed!").arg(m_ftp->Settings().Host));
    if (!Terminated())
        Connect();
}

void TFtpStorage::Open()
{
    Connect();
    if (!m_ftp->Connected())
        Terminate();
}

void TFtpStorage::Close() {}

// ---------------------------------------------------------------- server operations

bool TFtpStorage::ChangeFolder(const QString &path)
{
    const QString folder = WithSlash(path);
    QList<TFtpEntry> entries;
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
        if (!ChangeFolder(prefix) && !(m_ftp->MakeDir(prefix.chopped(1)) && ChangeFolder(prefix)))
            return false;
    }
    return parts.isEmpty() ? ChangeFolder(prefix) : true;
}

bool TFtpStorage::UploadReplacing(const QString &localPath, const QString &remotePath)
{
    const QString temp = UploadTempPath(remotePath);
    if (!m_ftp->Upload(localPath, temp))
        return false;
    if (!m_ftp->Rename(temp, remotePath)) {
        // Servers that do not rename over an existing file: take the old one away first.
        const QString error = m_ftp->LastError();
        if (!(m_ftp->Connected() && m_ftp->DeleteFile(remotePath) && m_ftp->Rename(temp, remotePath))) {
            if (m_ftp->Connected())
                m_ftp->DeleteFile(temp);
            return false;
        }
    }
    if (FolderOf(remotePath) == CurrentFolder) {
        TFtpEntry e;
        e.Name = NameOf(remotePath);
        e.Size = qint64(FileSize64(localPath));
        m_listing.insert(e.Name, e);
    }
    return true;
}

bool TFtpStorage::ServerDelete(const QString &path)
{
    if (!m_ftp->DeleteFile(path))
        return false;
    if (FolderOf(path) == CurrentFolder)
        m_listing.remove(NameOf(path));
    return true;
}

bool TFtpStorage::ServerRename(const QString &from, const QString &to)
{
    if (!m_ftp->Rename(from, to))
        return false;
    if (FolderOf(from) == CurrentFolder)
        m_listing.remove(NameOf(from));
    return true;
}

bool TFtpStorage::FileExists(const QString &path)
{
    const QString folder = FolderOf(path);
    if (folder != CurrentFolder && !ChangeFolder(folder))
        return false;
    const auto it = m_listing.constFind(NameOf(path));
    return it != m_listing.cend() && !it->IsDir;
}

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
        Log(lkFile, QStringLiteral("Creating directory '%1'").arg(path));
        done = MakePath(path);
        if (done || Terminated())
            break;
        const int remaining = Worker ? Worker->RemainingRetries() : 0;
        Log(lkError, QStringLiteral("Can't create directory %1. Retry attempts remained: %2.").arg(path).arg(remaining));
        if (!Worker || Worker->RetriesLeft() <= 0)
            break;
        const int pause = Worker->RetryPause();
        if (pause > 0) {
            Log(lkWarning, QStringLiteral("Pause before next retry: %1 seconds.").arg(pause));
            if (!Worker->WaitHalfSeconds(pause * 2 + 1))
                return false;
        }
    }
    if (!done) {
        Log(lkError, QStringLiteral("Error creating directory '%1'").arg(path));
        Terminate();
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
    for (int attempt = 0; !changed && attempt <= retries && !Terminated(); ++attempt)
        changed = ChangeFolder(path) || (CreateFolder(path) && CurrentFolder == WithSlash(path));
    if (!changed && !Terminated())
        Log(lkFile, QStringLiteral("Can't change to directory '%1' (Retry apptemts count: %2)")
                        .arg(path)
                        .arg(Worker ? Worker->RemainingRetries() : 0));
    // The next operation reports the failure, where it has something to say about it.
    return true;
}

void TFtpStorage::PrepareDestFolder(const QString &sourceFolder)
{
    const QString dest = WithSlash(Task->FtpSourceToDestPath(sourceFolder));
    if (dest != CurrentFolder)
        EnterFolder(dest);
}

void TFtpStorage::PrepareSourceFolder(const QString &) {}

QString TFtpStorage::StoredPath(const QString &sourceFile)
{
    return Task->FtpSourceToDestPath(sourceFile);
}

bool TFtpStorage::StoredObjectExists(const QString &path)
{
    return FileExists(path); // from the folder's listing, read once per folder
}

// ---------------------------------------------------------------- files

bool TFtpStorage::StoreFile(const QString &sourceFile)
{
    if (!MayCopy(sourceFile, true))
        return false;
    const QString dest = Task->FtpSourceToDestPath(sourceFile);
    const uint64_t size = FileSize64(sourceFile);
    const double time = FileTime(sourceFile);
    const int errorsBefore = Worker ? Worker->FileErrorCount() : 0;
    m_copyMissed = false;
    const bool uploaded = UploadIfNeeded(sourceFile, dest);
    if (!uploaded && Terminated())
        m_copyMissed = true;
    if (Worker)
        Worker->AddProgress(size);
    if (IndexFilesUsable())
        RecordCopyInIndex(dest, true, time, CopyFailedSince(errorsBefore));
    return uploaded;
}

bool TFtpStorage::StoreFileBack(const QString &) { return false; }

bool TFtpStorage::UploadIfNeeded(const QString &source, const QString &dest)
{
    const QString folder = FolderOf(dest);
    if (CurrentFolder != folder)
        EnterFolder(folder);
    if (Terminated())
        return false;

    // A source that cannot be opened is not in use (nobody's lock keeps it shut): it is
    // reported as a failed copy with the system's reason.
    TUniqueFd probe(::open(platform::encodeFileName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    const int openError = probe.get() < 0 ? errno : 0;
    const bool inUse = probe.get() >= 0 && FileInUse(probe.get());
    probe.reset();
    const qint64 size = qint64(FileSize64(source));
    qint64 remoteSize = RemoteSize(NameOf(dest));
    const bool exists = FileExists(dest);
    const bool sync = Task->TaskAction == taSynchronize;

    if (exists) {
        // Server times are never read: only the index knows what was stored.
        int comparison = 1;
        if (DestIndexLoaded) {
            const double srcTime = FileTime(source);
            const double idxTime = IndexedTime(dest, true);
            const double diff = (srcTime - idxTime) * 86400000.0;
            comparison = diff >= 1.0 ? 1 : (diff <= -1.0 ? -1 : 0);
        }
        if (!sync && ((comparison < 0 && Task->BackupOverwriteNeverDestination) ||
                      (comparison > 0 && !openError && (!inUse || Task->BackupCopyInUseFiles)))) {
            SaveVersion(dest);
            if (Terminated())
                return false;
            ChangeFolder(folder);
            remoteSize = RemoteSize(NameOf(dest));
        }
        if (comparison < 0) {
            if (sync)
                return false;
            const QString text = Task->BackupOverwriteNeverDestination
                ? Fmt(Tr("Overwriting newer destination file \"%s\" by older source file \"%s\".",
                         "strBackupFileOverwritingNewer"), {dest, source})
                : Fmt(Tr("Skipping older file \"%s\" (than \"%s\").", "strBackupFileSkipOlder"), {source, dest});
            Log(lkWarning, text);
            if (Alert(akWarning, abContinue | abStop, text) == arStop) {
                Terminate();
                return false;
            }
            if (!Task->BackupOverwriteNeverDestination)
                return false;
        } else if (comparison == 0) {
            if (remoteSize >= size) {
                if (!sync && Worker && Worker->LogWants(lkSkipped))
                    Log(lkSkipped, Fmt(Tr("Skipping unchanged \"%s\".", "strBackupFileSkipUnchanged"), {source}));
                return false;
            }
            if (!Task->OptionsDontSkipIfDateEqButSrcBiggerDst) {
                Log(lkWarning, QStringLiteral("Skipping file %1. Modification dates are equal, but destination "
                                              "size is less than source size.").arg(source));
                return false;
            }
            Log(lkWarning, QStringLiteral("Modification dates are equal, but according to Task's settings program "
                                          "overwriting destination file with bigger source file (%1).").arg(source));
        }
    }
    if (Terminated())
        return false;

    if (size == 0 && remoteSize > 0) {
        const QString text = Task->CopyIfSourceLengthIsZero
            ? Fmt(Tr("Copying empty source file \"%s\" over non-empty destination \"%s\".",
                     "strBackupFileCopyEmptySource"), {source, dest})
            : Fmt(Tr("Skipping copying empty source file \"%s\" over non-empty destination \"%s\".",
                     "strBackupFileCopySkipEmptySource"), {source, dest});
        Log(lkWarning, text);
        if (Alert(akWarning, abContinue | abStop, text) == arStop) {
            Terminate();
            return false;
        }
        if (!Task->CopyIfSourceLengthIsZero)
            return false;
    }

    if (openError) {
        if (Report(lkFile, akFileOperation, abContinue | abStop,
                   Fmt(Tr("Copying \"%s\" to \"%s\".", "strBackupFileCopy"), {source, dest})))
            Report(lkError, akError, abContinue | abStop,
                   Fmt(Tr("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                          "strBackupFileCopyError"), {source, dest, SystemErrorText(openError), Num(openError)}));
        return false;
    }
    if (inUse) {
        const QString text = Task->BackupCopyInUseFiles
            ? Fmt(Tr("Copying in use file \"%s\" to \"%s\".", "strBackupFileCopyInUse"), {source, dest})
            : Fmt(Tr("Skipping in use file \"%s\".", "strBackupFileSkipInUse"), {source});
        Log(lkWarning, text);
        if (Alert(akWarning, abContinue | abStop, text) == arStop) {
            Terminate();
            return false;
        }
        if (!Task->BackupCopyInUseFiles) {
            m_copyMissed = true;
            return false;
        }
    } else if (!Report(lkFile, akFileOperation, abContinue | abStop,
                       Fmt(Tr("Copying \"%s\" to \"%s\".", "strBackupFileCopy"), {source, dest}))) {
        return false;
    }
    if (Terminated())
        return false;

    if (UploadSettled(source, dest))
        return true;
    if (!Terminated())
        Report(lkError, akError, abContinue | abStop,
               Fmt(Tr("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                      "strBackupFileCopyError"), {source, dest, m_ftp->LastError(), Num(0)}));
    return false;
}

bool TFtpStorage::UploadSettled(const QString &source, const QString &dest)
{
    // A file written to while it is uploaded (a growing log) would be kept as a stale prefix
    // that later runs take for the source: it is uploaded again while it changes, a few times,
    // and then left to the next run (its index entry keeps the time of what was there before).
    const QByteArray name = platform::encodeFileName(source);
    struct stat before;
    if (::stat(name.constData(), &before) != 0)
        return UploadReplacing(source, dest);
    for (int attempt = 0;; ++attempt) {
        if (!UploadReplacing(source, dest))
            return false;
        struct stat now;
        if (::stat(name.constData(), &now) != 0 || SameFileStamp(before, now))
            return true;
        before = now;
        if (attempt == ChangedSourceRetries) {
            m_copyMissed = true;
            ReportUnsettledSource(source);
            return true;
        }
        if (Terminated())
            return false;
    }
}

bool TFtpStorage::StoreTemporary(const QString &temp, const QString &target, const QString &shownTarget)
{
    const QString text = Fmt(Tr("Uploading temporary file from \"%s\" to \"%s\".", "strBackupFtpTmpFileUpload"),
                             {temp, shownTarget});
    Log(lkFile, text);
    if (Alert(akFileOperation, abContinue | abStop, text) == arStop) {
        Terminate();
        return false;
    }
    const QString folder = FolderOf(target);
    if (folder != CurrentFolder)
        EnterFolder(folder);
    const bool ok = !Terminated() && UploadReplacing(temp, target);
    QFile::remove(temp);
    return ok;
}

// The stored names follow the local storage (the destination path plus the archiver's or
// encryptor's extension, and the archive name with its extension replaced when encrypted),
// and the message names the file actually written.
bool TFtpStorage::StoreEncryptedFile(const QString &sourceFile, const QString &encryptedFile)
{
    const QString target = FolderOf(Task->FtpSourceToDestPath(sourceFile)) + QFileInfo(encryptedFile).fileName();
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
    if (!Task->FtpDestFolder(-1).isEmpty())
        EnterFolder(BaseFolder());
    else if (CurrentFolder != BaseFolder())
        ChangeFolder(BaseFolder());
    if (Terminated() || CurrentFolder != BaseFolder() || !m_listing.contains(name))
        return false;
    return m_ftp->Download(CurrentFolder + name, path, true);
}

bool TFtpStorage::LocateIndexTarget(const QString &, QString &, bool forward)
{
    if (!forward)
        return false;
    EnterFolder(BaseFolder());
    return !Terminated() && CurrentFolder == BaseFolder();
}

bool TFtpStorage::StoreIndexFile(const QString &tempIndexFile, bool forward)
{
    if (!forward)
        return false;
    const QString target = WithSlash(CurrentFolder) + QFileInfo(tempIndexFile).fileName();
    const bool ok = UploadReplacing(tempIndexFile, target);
    QFile::remove(tempIndexFile);
    if (!ok)
        Log(lkError, Fmt(Tr("Can't copy file \"%s\" to \"%s\"!", "strBackupFileCopyErrorNoDesc"),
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
                              const QString &overQuotaFormat)
{
    const QString fileName = NameOf(file);
    QString name;
    for (;;) {
        name = folder + NameWithoutExt(fileName) + QStringLiteral(" (") + word + u' ' + CopyTimeStamp() + u')' +
               FileExtWithDot(fileName);
        if (!FileExists(name) || Terminated())
            break;
        QThread::msleep(200); // a second copy within one second waits for the next second
    }
    if (quota > 0 && ChangeFolder(folder)) {
        QStringList copies;
        for (const TFtpEntry &e : std::as_const(m_listing))
            if (!e.IsDir && e.Name.size() > fileName.size() && CopyBaseName(e.Name, word) == fileName)
                copies << e.Name;
        copies.sort(Qt::CaseInsensitive); // the time stamp sorts the oldest first
        while (copies.size() >= quota && !Terminated()) {
            const QString old = folder + copies.takeFirst();
            Log(lkWarning, Fmt(overQuotaFormat, {old}));
            ServerDelete(old);
        }
    }
    return name;
}

QString TFtpStorage::MakeVersionName(const QString &file)
{
    QString folder = Task->VersionsKeepType == vkArcFolder ? WithSlash(Task->VersionsArchiveFolder())
                                                          : BaseFolder();
    if (Task->VersionsKeepType != vkArcFolder || Task->VersionsKeepArcFolderKeepStruct)
        folder = WithSlash(folder + RelativeFolder(file));
    if (!ChangeFolder(folder) && !CreateFolder(folder)) {
        const QString text = Fmt(Tr("Invalid versions folder \"%s\"!", "strBackupVersionsFolderInvalid"), {folder});
        Log(lkError, text);
        Alert(akError, abStop, text);
        Terminate();
        return QString();
    }
    return CopyName(file, folder, QStringLiteral("Version"), Task->VersionsKeepFilesNum,
                    QStringLiteral("Deleting old file version stored over quota \"%s\"."));
}

QString TFtpStorage::MakeObsoleteName(const QString &file, const QString &)
{
    QString folder = Task->DeleteKind == adkMoveArcFolder ? WithSlash(Task->DeletedArchiveFolder()) : BaseFolder();
    if (Task->DeleteKind != adkMoveArcFolder || Task->ArchiveFolderKeepStruct)
        folder = WithSlash(folder + RelativeFolder(file));
    if (!CreateFolder(folder)) {
        const QString text = Fmt(Tr("Invalid obsolete files archive folder \"%s\" (Description: %s, Code: %d).",
                                    "strBackupObsoleteFolderInvalid"), {folder, m_ftp->LastError(), Num(0)});
        Log(lkError, text);
        Alert(akError, abStop, text);
        Terminate();
        return QString();
    }
    return CopyName(file, folder, QStringLiteral("Obsolete"), Task->KeepDeletedFilesNum,
                    Tr("Deleting obsolete file stored over quota \"%s\".", "strBackupObsoleteFileDeleteOverQuota"));
}

void TFtpStorage::SaveVersion(const QString &target)
{
    if (!Task->CanKeepVersions() || Task->VersionsKeepType == vkNone)
        return;
    const QString name = MakeVersionName(target);
    if (Terminated() || name.isEmpty())
        return;
    const QString text = Fmt(Tr("Saving \"%s\" file version to \"%s\".", "strBackupVersionsFileSave"), {target, name});
    if (Alert(akFileOperation, abContinue | abStop, text) == arStop) {
        Terminate();
        return;
    }
    Log(lkFile, text);
    if (!ServerRename(target, name)) {
        const QString error = Fmt(Tr("Cannot save \"%s\" file version!", "strBackupVersionsFileSaveError"), {target});
        Log(lkError, error);
        if (Alert(akError, abContinue | abStop, error) == arStop)
            Terminate();
    }
}

void TFtpStorage::ProcessObsolete(bool forward)
{
    if (!forward || !DestIndexLoaded || Task->DeleteKind == adkLeave)
        return;
    if (Worker && Worker->DiskSpanned()) {
        Log(lkWarning, Tr("Obsolete files deletion is skipped due to Disk Spanning!", "strBackupObsoleteDeleteImpossible"));
        return;
    }
    if (Worker && Worker->ObsoleteBlocked())
        return;
    if (!Task->CanHandleObsolete() ||
        MassDeletionRefused(true, [this](const QString &path) { return FileExists(path); }))
        return;
    DestIndex.ForEach([this](TIndexFileItem *item) {
        if (item->Seen || Terminated())
            return;
        if (FileExists(item->Path))
            TreatObsoleteFtp(item->Path);
        if (!Terminated())
            RemoveIndexEntry(item, true);
    });
}

void TFtpStorage::TreatObsoleteFtp(const QString &path)
{
    if (Task->DeleteKind == adkDelete || Task->DeleteKind == adkDeleteRecycle) {
        if (!Report(lkWarning, akWarning, abContinue | abStop,
                    Fmt(Tr("Deleting obsolete file \"%s\".", "strBackupObsoleteFileDelete"), {path})))
            return;
        if (!ServerDelete(path)) {
            Report(lkError, akError, abContinue | abStop,
                   Fmt(Tr("Cannot delete obsolete file \"%s\"!", "strBackupObsoleteFileDeleteError"), {path}));
            return;
        }
        if (Task->DeleteEmptyFolders)
            RemoveEmptyServerFolders(FolderOf(path));
        return;
    }
    const QString name = MakeObsoleteName(path, BaseFolder());
    if (name.isEmpty() || Terminated())
        return;
    const QString text = Fmt(Tr("Saving obsolete file \"%s\" to \"%s\".", "strBackupObsoleteFileSave"), {path, name});
    Log(lkFile, text);
    if (Alert(akFileOperation, abContinue | abStop, text) == arStop) {
        Terminate();
        return;
    }
    if (!ServerRename(path, name))
        Report(lkError, akError, abContinue | abStop,
               Fmt(Tr("Cannot move obsolete file \"%s\" to an archive folder \"%s\"!",
                      "strBackupObsoleteFileMoveToArchiveError"), {path, name}));
}

void TFtpStorage::RemoveEmptyServerFolders(const QString &folder)
{
    QString current = folder;
    while (current.endsWith(u'/'))
        current.chop(1);
    while (!current.isEmpty() && !Terminated()) {
        QList<TFtpEntry> entries;
        if (!m_ftp->List(current + u'/', entries))
            return;
        for (const TFtpEntry &e : std::as_const(entries))
            if (e.Name != QLatin1String(".") && e.Name != QLatin1String(".."))
                return;
        Log(lkFile, QStringLiteral("Deleting empty obsolete folder: ") + current);
        if (!m_ftp->RemoveDir(current))
            return;
        if (CurrentFolder.startsWith(current + u'/')) {
            CurrentFolder.clear();
            m_listing.clear();
        }
        current = current.left(current.lastIndexOf(u'/'));
    }
}
