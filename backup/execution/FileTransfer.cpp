/*
 * Takes the files and folders of a run one at a time and chooses how each is stored: as it is, or
 * through a compressor, an encryptor or both, with intermediate results in the temporary folder.
 * ProcessFile lets earlier copies settle, skips a compressed or encrypted file the index shows
 * unchanged, calls Store and then records the result. The worker supplies the task, storage,
 * tools, log and error count. With one archive for the whole task, files are only logged here, and
 * DeleteMovedSources removes the sources afterwards.
 */
#include "backup/execution/FileTransfer.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/FilesList.h"
#include "backup/execution/TaskThread.h"
#include "backup/execution/TaskThreadCompress.h"
#include "backup/execution/TaskThreadCrypt.h"
#include "backup/execution/TaskThreadStorage.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QFile>
#include <QFileInfo>

void TFileTransfer::ProcessFolder(const QString &subpath, bool forward)
{
    const TTask &task = *m_worker.Task();
    if (task.IsCompressed() && !task.CompressSeparate) {
        m_worker.Log(lkFile, subpath);
        return;
    }
    if (forward)
        m_worker.Storage()->PrepareDestFolder(subpath);
    else
        m_worker.Storage()->PrepareSourceFolder(subpath);
}

void TFileTransfer::ProcessFile(const QString &file, bool forward)
{
    // Between files: the outcome of earlier copies may end the run here. The first file waits
    // for the index.
    m_worker.Settle(m_indexLoading ? TTaskThread::stAll : TTaskThread::stDone);
    m_worker.PausePoint();
    if (m_worker.Terminated())
        return;
    const TTask &task = *m_worker.Task();
    TCustomStorage &storage = *m_worker.Storage();
    // Store returns nothing, so a failure shows only as a higher count afterwards: 2 before and 3
    // after means this file is not recorded.
    const int errorsBefore = m_worker.FileErrorCount();
    QString storedDest; // set when the stored object is to be recorded in the index
    double storedTime = 0;
    if (forward && (task.IsCompressed() || task.IsEncrypted())) {
        // The stored object differs from the source file: the index is the only record of it.
        const QString dest = storage.StoredPath(file);
        // Read before the file is stored. If it changes from 10:00 to 10:01 meanwhile, the index
        // gets 10:00, and the next run sees the difference and stores it again.
        const double fileTime = FileTime(file);
        if (storage.IndexLoaded(true)) {
            if (TIndexFileItem *item = storage.FindIndexEntry(dest, true)) {
                // An entry alone is not enough: when the stored object is gone, the file is stored
                // again even if its time still matches.
                if (storage.StoredObjectExists(task.StoredFileName(dest))) {
                    // Set before the times are compared, so a changed file's entry counts as seen
                    // too.
                    item->Seen = true;
                    if (CompareDateTimes(item->Time, fileTime) == 0) {
                        if (m_worker.LogWants(lkSkipped))
                            m_worker.Log(lkSkipped,
                                         FormatMessage(LangStr(QStringLiteral("Skipping unchanged \"%s\"."),
                                                               QStringLiteral("strBackupFileSkipUnchanged")),
                                                       {file}));
                        return;
                    }
                }
            }
        }
        if (storage.IndexFilesUsable()) {
            storedDest = dest;
            storedTime = fileTime;
        }
    }
    Store(file, forward);
    // The index records the stored object only once it is stored: after a failure or a stop
    // the next run tries again.
    if (!storedDest.isEmpty() && !m_worker.Terminated() && m_worker.FileErrorCount() == errorsBefore)
        storage.RecordIndexEntry(storedDest, true, storedTime);
}

void TFileTransfer::Store(const QString &file, bool forward)
{
    const TTask &task = *m_worker.Task();
    TCustomStorage &storage = *m_worker.Storage();
    TCustomCompressor *compressor = m_worker.Compressor();
    TCustomEncryptor *encryptor = m_worker.Encryptor();
    const bool compressed = task.IsCompressed();
    const bool encrypted = task.IsEncrypted();
    // Archives and encrypted copies are made in the run's temporary folder.
    const QString temp = compressed || encrypted ? m_worker.TempFolder() : QString();
    // The folder is dropped, so equal names from different folders share a temporary name; each is
    // removed before Store returns.
    const QString name = compressed || encrypted ? QFileInfo(file).fileName() : QString();
    if (compressed || encrypted)
        m_worker.FlushLog(); // archivers and encryptors may run for a while
    // Compression applies only from source to destination; a file on its way back takes this
    // branch even in a compressed task.
    if (!forward || !compressed) {
        if (encrypted) {
            const QString enc = temp + name + QLatin1Char('.') + encryptor->Extension();
            // Deletion needs both steps: if encrypting or storing fails, the source of a move
            // stays. The temporary copy is removed either way.
            if (encryptor->Encrypt(file, enc) && storage.StoreEncryptedFile(file, enc))
                DeleteMovedSource(file);
            QFile::remove(enc);
        } else if (forward) {
            storage.StoreFile(file);
        } else {
            storage.StoreFileBack(file);
        }
    } else if (task.CompressSeparate) {
        const QString archive = temp + name + QLatin1Char('.') + compressor->ArchiveExtension();
        if (compressor->CompressFile(file, archive)) {
            if (encrypted) {
                const QString enc = temp + name + QLatin1Char('.') + encryptor->Extension();
                // What is encrypted is the archive, but the storage is given the source file's
                // name, and that source is what a move deletes.
                if (encryptor->Encrypt(archive, enc) && storage.StoreEncryptedFile(file, enc))
                    DeleteMovedSource(file);
                QFile::remove(enc);
            } else if (storage.StoreCompressedFile(file, archive)) {
                DeleteMovedSource(file);
            }
        }
        // Also reached when compressing failed, so a partly written archive does not stay behind.
        QFile::remove(archive);
    } else {
        m_worker.Log(lkFile, file);
    }
}

bool TFileTransfer::DeleteMovedSource(const QString &file)
{
    if (m_worker.Task()->TaskAction != taMove)
        return true;
    if (DeleteFileForce(file)) {
        m_worker.Log(lkFile, FormatMessage(LangStr(QStringLiteral("Source file deleted: %s."),
                                                   QStringLiteral("strTaskMoveSourceFileDeleted")),
                                           {file}));
        return true;
    }
    m_worker.Log(lkError, FormatMessage(LangStr(QStringLiteral("Error deleting Source file: %s."),
                                                QStringLiteral("strTaskMoveSourceFileDeleteError")),
                                        {file}));
    return false;
}

// Nothing here checks that the archive was stored, so the caller must be sure of it first. A file
// that cannot be deleted is logged as an error and the loop goes on to the next.
void TFileTransfer::DeleteMovedSources(const TFilesList &files)
{
    if (m_worker.Task()->TaskAction != taMove)
        return;
    m_worker.Log(lkInfo, LangStr(QStringLiteral("Deleting Source files..."),
                                 QStringLiteral("strTaskMoveDeleteSourceBegin")));
    for (int i = 0; i < files.Count(); ++i) {
        const QString path = files.At(i);
        if (path.endsWith(QLatin1Char('/')))
            continue; // listed folders stay
        if (DeleteFileForce(path))
            m_worker.Log(lkFile, QStringLiteral("Source file deleted: %1.").arg(path));
        else
            m_worker.Log(lkError, QStringLiteral("Error deleting Source file: %1.").arg(path));
    }
    m_worker.Log(lkInfo,
                 LangStr(QStringLiteral("...deletion done!"), QStringLiteral("strTaskMoveDeleteSourceDone")));
}
