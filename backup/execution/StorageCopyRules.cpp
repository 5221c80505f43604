/*
 * Decides whether a file may be copied, replaced, kept as a version or treated as obsolete, and
 * words the messages for it. The functions keep no state: settings come from the task, past runs
 * from the index, and messages and stop answers go through the reporter. A false result may mean
 * that a rule declined or that the run is stopping, so a caller that must tell them apart has to
 * ask the reporter. DatedCopyName, CopyBaseName and CopiesOverQuota share one name format and must
 * change together.
 */
#include "backup/execution/StorageCopyRules.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/StorageIndex.h"
#include "backup/execution/StorageReporter.h"
#include "backup/execution/StorageText.h"
#include "backup/execution/TaskThread.h"
#include "backup/tasks/Task.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString Fmt(const QString &format, const QStringList &values) { return StorageFormat(format, values); }

QString Tr(const char *def, const char *key) { return StorageText(def, key); }

} // namespace

bool MayCopy(const TTask &task, TStorageIndex &index, const QString &file, bool forward)
{
    // A deletion can be inferred only in a synchronization that has an index to compare with; in
    // other cases the file is copied.
    if (task.TaskAction != taSynchronize || !index.Loaded(forward))
        return true;
    const QString counterpart = forward ? task.SourceToDestPath(file) : task.DestToSourcePath(file);
    // While both sides have the file, no deletion is in question.
    if (PathExists(counterpart))
        return true;
    // The file exists here but not on the other side. A record there means it was deleted since,
    // and copying would bring it back; no record means the file is new and has to be copied.
    return index.Find(file, !forward) == nullptr;
}

bool ReplaceExisting(const TStorageReporter &run, const TTask &task, const QString &source,
                     const QString &target, int cmp, bool sync, qint64 sourceSize, qint64 targetSize)
{
    // The source is older. A synchronization keeps the newer target without a message; other tasks
    // go by the setting below.
    if (cmp < 0) {
        if (sync)
            return false;
        // Despite its name, BackupOverwriteNeverDestination being true means that the newer target
        // is overwritten. The same flag picks the message and the result, so the two cannot
        // disagree.
        const QString text =
            task.BackupOverwriteNeverDestination
                ? Fmt(Tr("Overwriting newer destination file \"%s\" by older source file \"%s\".",
                         "strBackupFileOverwritingNewer"),
                      {target, source})
                : Fmt(Tr("Skipping older file \"%s\" (than \"%s\").", "strBackupFileSkipOlder"),
                      {source, target});
        // The report comes first in the condition, so a skipped file is reported as well; a stop
        // answer prevents the overwrite even when the setting allows it.
        if (!run.Report(lkWarning, akWarning, abContinue | abStop, text)
            || !task.BackupOverwriteNeverDestination)
            return false;
    } else if (cmp == 0) {
        // With equal dates the sizes decide. A target of 500 bytes and a source of 400 count as
        // unchanged; a target of 400 and a source of 500 go on to the option below.
        if (targetSize >= sourceSize) {
            // Asked beforehand so that the text is not put together for nothing when skipped files
            // are not logged.
            if (run.LogWants(lkSkipped))
                run.Log(lkSkipped,
                        Fmt(Tr("Skipping unchanged \"%s\".", "strBackupFileSkipUnchanged"), {source}));
            return false;
        }
        if (!task.OptionsDontSkipIfDateEqButSrcBiggerDst) {
            run.Log(lkWarning,
                    QStringLiteral("Skipping file %1. Modification dates are equal, but destination size "
                                   "is less than source size.")
                        .arg(source));
            return false;
        }
        run.Log(lkWarning,
                QStringLiteral("Modification dates are equal, but according to Task's settings program "
                               "overwriting destination file with bigger source file (%1).")
                    .arg(source));
    }
    // A newer source comes straight here without any message. The check catches a run that was
    // stopped in the meantime.
    return !run.Terminated();
}

bool EmptySourceGoesOn(const TStorageReporter &run, const TTask &task, const QString &source,
                       const QString &target, bool move)
{
    const bool goOn = task.CopyIfSourceLengthIsZero;
    QString text;
    if (move)
        text = goOn ? Fmt(Tr("Moving empty source file \"%s\" over non-empty destination \"%s\".",
                             "strBackupFileMoveEmptySource"),
                          {source, target})
                    : Fmt(Tr("Skipping moving empty source file \"%s\" over non-empty destination \"%s\".",
                             "strBackupFileMoveSkipEmptySource"),
                          {source, target});
    else
        text = goOn ? Fmt(Tr("Copying empty source file \"%s\" over non-empty destination \"%s\".",
                             "strBackupFileCopyEmptySource"),
                          {source, target})
                    : Fmt(Tr("Skipping copying empty source file \"%s\" over non-empty destination \"%s\".",
                             "strBackupFileCopySkipEmptySource"),
                          {source, target});
    // The report stands before goOn so that the message appears when the file is skipped too. Both
    // must agree: the setting cannot override a stop, nor can the answer to continue override the
    // setting.
    return run.Report(lkWarning, akWarning, abContinue | abStop, text) && goOn;
}

bool InUseSourceGoesOn(const TStorageReporter &run, const TTask &task, const QString &source,
                       const QString &target)
{
    const QString text =
        task.BackupCopyInUseFiles
            ? Fmt(Tr("Copying in use file \"%s\" to \"%s\".", "strBackupFileCopyInUse"), {source, target})
            : Fmt(Tr("Skipping in use file \"%s\".", "strBackupFileSkipInUse"), {source});
    // Reported first for both outcomes, as with empty sources.
    return run.Report(lkWarning, akWarning, abContinue | abStop, text) && task.BackupCopyInUseFiles;
}

bool AnnounceCopy(const TStorageReporter &run, const QString &source, const QString &target)
{
    return run.Report(lkFile, akFileOperation, abContinue | abStop,
                      Fmt(Tr("Copying \"%s\" to \"%s\".", "strBackupFileCopy"), {source, target}));
}

void ReportCopyError(const TStorageReporter &run, const QString &source, const QString &target,
                     const QString &description, int code)
{
    run.Report(lkError, akError, abContinue | abStop,
               Fmt(Tr("Can't copy file \"%s\" to \"%s\"! (Description: %s; System error code: %d).",
                      "strBackupFileCopyError"),
                   {source, target, description, StorageNumber(code)}));
}

void ReportUnsettledSource(const TStorageReporter &run, const QString &source)
{
    run.Report(lkWarning, akWarning, abContinue | abStop,
               Fmt(Tr("File \"%s\" kept changing while it was copied; its copy may be incomplete and is made "
                      "again at "
                      "the next run.",
                      "strBackupFileChangedWhileCopied"),
                   {source}));
}

bool VersionWanted(const TTask &task) { return task.CanKeepVersions() && task.VersionsKeepType != vkNone; }

bool ObsoleteTreatmentWanted(const TStorageReporter &run, const TTask &task, TStorageIndex &index,
                             bool forward, const std::function<bool(const QString &)> &exists)
{
    // These cases end without a log line: with no index there are no records to judge, and
    // adkLeave asks for nothing to be done.
    if (!index.Loaded(forward) || task.DeleteKind == adkLeave)
        return false;
    // The reporter may have no worker; the checks for spanning and unreadable sources are then
    // passed over.
    const TTaskThread *worker = run.Worker();
    if (worker && worker->DiskSpanned()) {
        run.Log(lkWarning, Tr("Obsolete files deletion is skipped due to Disk Spanning!",
                              "strBackupObsoleteDeleteImpossible"));
        return false;
    }
    // Files in a folder that could not be read were not seen by the scan, so their copies would
    // look obsolete and be deleted or moved although the originals may still exist.
    if (worker && worker->SourceUnreadable()) {
        run.Log(lkWarning,
                Tr("Obsolete files processing is skipped because a folder of this run could not be read!",
                   "strBackupObsoleteSkippedUnreadable"));
        return false;
    }
    // The mass deletion check comes last and runs only if the task can handle obsolete files at
    // all, since it needs the loaded index and may call exists for recorded files.
    return task.CanHandleObsolete() && !index.MassDeletionRefused(forward, exists);
}

// With archive "/arc/", base "/dst/" and relative "sub/", the result is "/arc/sub/" when the
// structure is kept, "/arc/" when it is not, and "/dst/sub/" without an archive. The parts are
// simply joined, so each must bring its own closing slash.
QString CopyFolderFor(bool toArchive, const QString &archive, bool keepStructure, const QString &base,
                      const QString &relative)
{
    // keepStructure has no effect here: copies beside the originals follow the tree in any case.
    if (!toArchive)
        return base + relative;
    return keepStructure ? archive + relative : archive;
}

// The stamp goes before the extension, so a copy still opens with the same program. The layout has
// to match the pattern in CopyBaseName; otherwise new copies would not be recognised and would
// escape the quota.
QString DatedCopyName(const QString &folder, const QString &fileName, const QString &word)
{
    return folder + NameWithoutExt(fileName) + QStringLiteral(" (") + word + QLatin1Char(' ')
           + CopyTimeStamp() + QLatin1Char(')') + FileExtWithDot(fileName);
}

QString CopyBaseName(const QString &name, const QString &word)
{
    // The first group is greedy, so only the last stamp is removed and a copy of a copy leads back
    // to the first copy. The second group takes one extension at most: "x.tar (Version 2007-03-15
    // 14-05-09).gz" gives "x.tar.gz". The word is escaped because it may hold characters special
    // to a pattern, and the dot option admits names with line breaks.
    const QRegularExpression re(
        QStringLiteral("^(.*) \\(%1 \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}\\)(\\.[^.]*)?$")
            .arg(QRegularExpression::escape(word)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(name);
    // Without an extension the second group is empty, so "README (Version 2007-03-15 14-05-09)"
    // gives "README".
    return m.hasMatch() ? m.captured(1) + m.captured(2) : name;
}

QStringList CopiesOverQuota(const QStringList &names, const QString &fileName, const QString &word, int quota)
{
    // A negative quota is treated like 0.
    if (quota <= 0)
        return {};
    QStringList copies;
    // The length test is more than a shortcut: CopyBaseName returns an ordinary name unchanged, so
    // without it the file itself would count as one of its copies and could be listed for
    // deletion.
    for (const QString &n : names)
        // Names compare exactly: "a.txt" and "A.txt" are different files here.
        if (n.size() > fileName.size() && CopyBaseName(n, word) == fileName)
            copies.append(n);
    // The time stamp sorts the oldest first.
    std::sort(copies.begin(), copies.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The extra 1 makes room for the copy about to be made. With a quota of 3 and 3 copies, 3 - 3
    // + 1 = 1 is deleted; with 2 copies the result is 0 and nothing is. A quota of 1 removes all
    // the earlier copies.
    const qsizetype over = copies.size() - quota + 1;
    return over > 0 ? copies.mid(0, over) : QStringList();
}

void LogCopyOverQuota(const TStorageReporter &run, const QString &path, bool obsolete)
{
    if (obsolete)
        run.Log(lkWarning, Fmt(Tr("Deleting obsolete file stored over quota \"%s\".",
                                  "strBackupObsoleteFileDeleteOverQuota"),
                               {path}));
    else
        run.Log(lkWarning, QStringLiteral("Deleting old file version stored over quota \"%1\".").arg(path));
}

void ReportVersionsFolderInvalid(const TStorageReporter &run, const QString &folder)
{
    const QString text =
        Fmt(Tr("Invalid versions folder \"%s\"!", "strBackupVersionsFolderInvalid"), {folder});
    run.Log(lkError, text);
    // Stop is the only button offered, so the answer is not looked at and the run is terminated in
    // any case.
    run.Alert(akError, abStop, text);
    run.Terminate();
}

void ReportObsoleteFolderInvalid(const TStorageReporter &run, const QString &folder,
                                 const QString &description, int code)
{
    const QString text = Fmt(Tr("Invalid obsolete files archive folder \"%s\" (Description: %s, Code: %d).",
                                "strBackupObsoleteFolderInvalid"),
                             {folder, description, StorageNumber(code)});
    run.Log(lkError, text);
    run.Alert(akError, abStop, text);
    // Ends the run unconditionally, as for an invalid versions folder.
    run.Terminate();
}

bool ConfirmVersion(const TStorageReporter &run, const QString &target, const QString &name)
{
    const QString text =
        Fmt(Tr("Saving \"%s\" file version to \"%s\".", "strBackupVersionsFileSave"), {target, name});
    // Asked before logging, so a version refused by a stop answer leaves no line saying that it
    // was saved.
    if (run.Alert(akFileOperation, abContinue | abStop, text) == arStop) {
        run.Terminate();
        return false;
    }
    run.Log(lkFile, text);
    return true;
}

void ReportVersionFailure(const TStorageReporter &run, const QString &target)
{
    const QString text =
        Fmt(Tr("Cannot save \"%s\" file version!", "strBackupVersionsFileSaveError"), {target});
    run.Log(lkError, text);
    // A failed version does not end the run by itself. Nothing is returned, so a caller that needs
    // to know about a stop has to ask the reporter.
    if (run.Alert(akError, abContinue | abStop, text) == arStop)
        run.Terminate();
}

bool AnnounceObsoleteDeletion(const TStorageReporter &run, const QString &path)
{
    return run.Report(lkWarning, akWarning, abContinue | abStop,
                      Fmt(Tr("Deleting obsolete file \"%s\".", "strBackupObsoleteFileDelete"), {path}));
}

void ReportObsoleteDeletionFailure(const TStorageReporter &run, const QString &path)
{
    run.Report(lkError, akError, abContinue | abStop,
               Fmt(Tr("Cannot delete obsolete file \"%s\"!", "strBackupObsoleteFileDeleteError"), {path}));
}

bool ConfirmObsoleteMove(const TStorageReporter &run, const QString &path, const QString &name,
                         const char *key)
{
    const QString text = Fmt(Tr("Saving obsolete file \"%s\" to \"%s\".", key), {path, name});
    // Logged before the question, unlike in ConfirmVersion, so the line is there even if the
    // answer then stops the run.
    run.Log(lkFile, text);
    if (run.Alert(akFileOperation, abContinue | abStop, text) != arStop)
        return true;
    run.Terminate();
    return false;
}

void ReportObsoleteMoveFailure(const TStorageReporter &run, const QString &path, const QString &name)
{
    // The answer is not passed on: the move has already failed, and there is nothing left to allow
    // or refuse.
    run.Report(lkError, akError, abContinue | abStop,
               Fmt(Tr("Cannot move obsolete file \"%s\" to an archive folder \"%s\"!",
                      "strBackupObsoleteFileMoveToArchiveError"),
                   {path, name}));
}
