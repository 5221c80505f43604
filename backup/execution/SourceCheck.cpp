/*
 * Looks for missing source folders in two ways: Readable tries to open each one, and Held compares
 * those that are empty with the index of the last run. Either check marks the run's source as
 * unreadable and reports the folder, then goes on to the next one unless the run has been
 * terminated. ObsoleteTreatmentWanted in the copy rules reads such a mark and leaves obsolete
 * files alone.
 */
#include "backup/execution/SourceCheck.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/TaskThread.h"
#include "backup/execution/TaskThreadStorage.h"
#include "common/Language.h"
#include "platform/FileNameCodec.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace {

// Nothing in the folder but perhaps the task's own index file (a synchronize task keeps one
// there): not even a subfolder or a hidden file.
bool FolderIsEmpty(const QString &folder, const QString &indexName)
{
    // Encoded once before the loop, because readdir delivers names as raw bytes.
    const QByteArray index = QFile::encodeName(indexName);
    DIR *d = ::opendir(QFile::encodeName(folder).constData());
    // A folder that cannot be opened does not count as empty, so Held does not report it as such.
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

// 0 when the folder can be listed, else the error (ENODEV for an empty mount point where the
// source disk belongs).
int ListError(const QString &folder)
{
    // Must come before opendir: an empty mount point opens without error and would pass as a
    // readable folder.
    if (!DrivePresent(folder))
        return ENODEV;
    DIR *d = ::opendir(platform::encodeFileName(folder).constData());
    if (!d)
        return errno;
    ::closedir(d);
    return 0;
}

} // namespace

bool TSourceCheck::Readable()
{
    const TTask &task = *m_worker.Task();
    bool allReadable = true;
    for (int i = 0; i < task.SourceFolderCount(); ++i) {
        const QString folder = task.SourceFolderPath(i);
        const int code = ListError(folder);
        if (code == 0)
            continue;
        // The mark is set before the report, so it holds whatever the answer is.
        allReadable = false;
        m_worker.SetSourceUnreadable();
        m_worker.Report(
            lkError, akError, abContinue | abStop,
            FormatMessage(LangStr(QStringLiteral("Source folder \"%s\" is missing or cannot be read "
                                                 "(Description: %s; System error code: %d). Obsolete "
                                                 "files are left alone in this run."),
                                  QStringLiteral("strBackupSourceFolderUnreadable")),
                          {folder, SystemErrorText(code), QString::number(code)}));
        // Without a stop the loop continues, so one run names all the unreadable folders and not
        // just the first.
        if (m_worker.Terminated())
            break;
    }
    return allReadable;
}

bool TSourceCheck::Held()
{
    TCustomStorage &storage = *m_worker.Storage();
    // Without a loaded index nothing is known of the last run, so an empty folder raises no
    // suspicion.
    if (!storage.IndexLoaded(true))
        return true;
    const TTask &task = *m_worker.Task();
    bool allPresent = true;
    for (int i = 0; i < task.SourceFolderCount(); ++i) {
        const QString folder = task.SourceFolderPath(i);
        // The index is asked only about folders found empty. A folder that is empty but had no
        // files stored from it passes as well.
        if (!FolderIsEmpty(folder, task.IndexFileName()) || !storage.IndexHoldsFilesFrom(folder))
            continue;
        allPresent = false;
        m_worker.SetSourceUnreadable();
        m_worker.Report(
            lkError, akError, abContinue | abStop,
            FormatMessage(QStringLiteral("Source folder \"%s\" is empty, but the last run stored files "
                                         "from it: it is taken as unreadable (is its disk mounted?). "
                                         "Obsolete files are left alone in this run."),
                          {folder}));
        if (m_worker.Terminated())
            break;
    }
    return allPresent;
}
