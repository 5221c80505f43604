#pragma once
// TFtpStorage: the destination is a folder on an FTP server (DestType dtFtp).
//
// Keeps the copy decisions of the local storage as far as a server allows: server file
// times are never read, so without a loaded index every existing server file counts as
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
#include "backup/execution/TaskThreadStorageLocal.h"

#include <QHash>

#include <memory>

class TFtpStorage : public TLocalStorage
{
public:
    // The client settings a run of `task` connects with (also the dialog's connection test).
    static TFtpClientSettings ClientSettingsFor(const TTask &task);
    TFtpStorage(TTask *task, TTaskThread *worker);
    ~TFtpStorage() override;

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
    bool StoreIndexFile(const QString &tempIndexFile, bool forward) override;
    bool StoreArchive(const QString &archive) override;
    bool StoreCompressedFile(const QString &sourceFile, const QString &archive) override;
    bool StoreEncryptedArchive(const QString &encryptedArchive) override;
    QString ArchiveWorkPath() override;
    QString WorkPath(const QString &fileName) override;
    bool LocateIndexFile(const QString &name, QString &path, bool forward) override;
    bool LocateIndexTarget(const QString &name, QString &path, bool forward) override;
    bool DeleteIndexFile(bool forward) override;
    void SaveVersion(const QString &target) override;
    void ProcessObsolete(bool forward) override;
    QString MakeVersionName(const QString &file) override;
    QString MakeObsoleteName(const QString &file, const QString &treeRoot) override;

    TFtpClient &Ftp() { return *m_ftp; }

    bool Connecting = true;
    int ConnectAttempts = 0;
    QString CurrentFolder;

    // The temporary name an upload to `remotePath` travels under.
    static QString UploadTempPath(const QString &remotePath);

protected:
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
    // Uploads the source again while it changes during its upload (a few times).
    bool UploadSettled(const QString &source, const QString &dest);
    bool ServerDelete(const QString &path);
    bool ServerRename(const QString &from, const QString &to);
    bool FileExists(const QString &path);
    qint64 RemoteSize(const QString &name) const;

private:
    QString BaseFolder() const;
    QString RelativeFolder(const QString &file) const;
    QString CopyName(const QString &file, const QString &folder, const QString &word, int quota,
                     const QString &overQuotaFormat);
    TFtpClientSettings ClientSettings() const;

    std::unique_ptr<TFtpClient> m_ftp;
    QHash<QString, TFtpEntry> m_listing; // entries of CurrentFolder by exact name
};
