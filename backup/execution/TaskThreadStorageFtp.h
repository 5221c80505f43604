#pragma once
// TFtpStorage: the destination is a folder on an FTP server (DestType dtFtp).
//
// Follows the copy rules every storage kind shares (StorageCopyRules.h) as far as a server
// allows: server file times are never read, so without a loaded index every existing server file counts as
// changed. All server paths are absolute, with "/" separators; folders carry a trailing "/".
//
// Every upload goes to a temporary name in the target folder (".bh~" + 16 hex digits of a
// hash of the name + ".up", short enough beside any name the server takes) and is
// renamed over the target only when complete, so a broken connection or a Stop never leaves
// a truncated file under the target's name nor loses the previous copy. A version copy, when
// the task keeps versions, is still taken first.
//
// The connection is made by Open and kept for the run; a connection found lost is reported
// and made again at once. Used by its worker thread only.

#include "backup/execution/FtpClient.h"
#include "backup/execution/IndexFileHome.h"
#include "backup/execution/StorageIndex.h"
#include "backup/execution/StorageReporter.h"
#include "backup/execution/TaskThreadStorage.h"

#include <QHash>

#include <memory>

class TTask;
class TTaskThread;

class TFtpStorage final : public TCustomStorage, private TIndexFileHome
{
public:
    // The client settings a run of `task` connects with (also the dialog's connection test).
    static TFtpClientSettings ClientSettingsFor(const TTask &task);
    TFtpStorage(TTask *task, TTaskThread *worker);
    ~TFtpStorage() override;
    TFtpStorage(const TFtpStorage &) = delete;
    TFtpStorage &operator=(const TFtpStorage &) = delete;

    void Open() override;
    void Close() override;
    void PrepareDestFolder(const QString &sourceFolder) override;
    void PrepareSourceFolder(const QString &destFolder) override;
    QString StoredPath(const QString &sourceFile) override;
    bool StoredObjectExists(const QString &path) override;
    QString LookaheadTargetFolder(const QString &, bool) override { return QString(); }
    bool StoreFile(const QString &sourceFile) override;
    bool StoreFileBack(const QString &destFile) override;
    bool StoreEncryptedFile(const QString &sourceFile, const QString &encryptedFile) override;
    bool StoreArchive(const QString &archive) override;
    bool StoreCompressedFile(const QString &sourceFile, const QString &archive) override;
    bool StoreEncryptedArchive(const QString &encryptedArchive) override;
    void ProcessObsolete(bool forward) override;
    TStorageIndex &Index() override { return m_index; }

    // The server's folder an archive of the run goes to, and a work file of that name.
    QString ArchiveWorkPath();
    QString WorkPath(const QString &fileName);
    // Keeps a version copy of the server file `target` before it is replaced.
    void SaveVersion(const QString &target);
    QString MakeVersionName(const QString &file);
    QString MakeObsoleteName(const QString &file);

    TFtpClient &Ftp() { return *m_ftp; }

    // The temporary name an upload to `remotePath` travels under.
    static QString UploadTempPath(const QString &remotePath);

private:
    bool LocateIndexFile(const QString &name, QString &path, bool forward) override;
    bool LocateIndexTarget(const QString &name, QString &path, bool forward) override;
    bool StoreIndexFile(const QString &tempIndexFile, bool forward) override;
    bool DeleteIndexFile(bool forward) override;

    void Connect();
    void HandleDisconnect();
    // Logs why the last connect failed on TLS grounds; false when it did not.
    bool ReportTlsRefusal();
    bool CreateFolder(const QString &path);
    bool EnterFolder(const QString &path);
    bool UploadIfNeeded(const QString &source, const QString &dest);
    bool StoreTemporary(const QString &temp, const QString &target, const QString &shownTarget);
    void TreatObsoleteFtp(const QString &path);
    void RemoveEmptyServerFolders(const QString &folder);

    // Server operations; each reports false on failure and logs nothing of its own.
    bool ChangeFolder(const QString &path);
    bool MakePath(const QString &path);
    bool UploadReplacing(const QString &localPath, const QString &remotePath);
    // Removes what a failed or stopped upload left under its temporary name.
    void RemovePartialUpload(const QString &temp);
    // Uploads the source again while it changes during its upload (a few times).
    bool UploadSettled(const QString &source, const QString &dest);
    bool ServerDelete(const QString &path);
    bool ServerRename(const QString &from, const QString &to);
    bool FileExists(const QString &path);
    qint64 RemoteSize(const QString &name) const;

    QString BaseFolder() const;
    QString RelativeFolder(const QString &file) const;
    QString CopyName(const QString &file, const QString &folder, const QString &word, int quota,
                     bool obsolete);
    TFtpClientSettings ClientSettings() const;

    TTask *Task;
    TTaskThread *Worker;
    TStorageReporter m_run;
    TStorageIndex m_index;
    std::unique_ptr<TFtpClient> m_ftp;
    bool Connecting = true;              // a connect is under way: a lost connection is not reported
    int ConnectAttempts = 0;             // failed attempts of the connect under way
    QString CurrentFolder;               // the server's current folder, with "/"
    bool m_copyMissed = false;           // the last upload was stopped or left out an in-use file
    bool m_cleaningUp = false;           // a Stop does not break off the server operation under way
    QHash<QString, TFtpEntry> m_listing; // entries of CurrentFolder by exact name
};
