#pragma once
// The copy rules every storage kind follows, as free functions: whether a file is copied over
// an existing target, what is said about empty and in-use sources, when obsolete files are
// treated, and how version and obsolete copies are named, placed and kept within their quota.
// The storages do the work on their own kind of destination; these functions decide and speak.

#include <QString>
#include <QStringList>

#include <functional>

class TStorageIndex;
class TStorageReporter;
class TTask;

// Copies ----------------------------------------------------------------------------------

// Whether a synchronization copies `file` (of the side `forward`): not when its counterpart
// is gone although the other side's index knows it (a deletion to carry across instead).
bool MayCopy(const TTask &task, TStorageIndex &index, const QString &file, bool forward);
// The rules for a target that already exists, `cmp` comparing the source's time with the
// target's (or its indexed time): older and equal-date sources. True when the target may be
// replaced now; its version is the caller's to keep.
bool ReplaceExisting(const TStorageReporter &run, const TTask &task, const QString &source,
                     const QString &target, int cmp, bool sync, qint64 sourceSize, qint64 targetSize);
// An empty source over a non-empty target (`move`: the run moves files): true when it goes on.
bool EmptySourceGoesOn(const TStorageReporter &run, const TTask &task, const QString &source,
                       const QString &target, bool move);
// A source in use by another program: true when it is copied all the same.
bool InUseSourceGoesOn(const TStorageReporter &run, const TTask &task, const QString &source,
                       const QString &target);
// The line before a copy; false when the answer stops the run.
bool AnnounceCopy(const TStorageReporter &run, const QString &source, const QString &target);
void ReportCopyError(const TStorageReporter &run, const QString &source, const QString &target,
                     const QString &description, int code);
void ReportUnsettledSource(const TStorageReporter &run, const QString &source);

// Versions and obsolete files -------------------------------------------------------------

// Replaced targets are kept as versions.
bool VersionWanted(const TTask &task);
// The checks before the unseen records of a side are treated as obsolete; false (with the
// reason logged where there is one) when they are left alone. `exists` tells whether a
// recorded file is still there.
bool ObsoleteTreatmentWanted(const TStorageReporter &run, const TTask &task, TStorageIndex &index,
                             bool forward, const std::function<bool(const QString &)> &exists);
// The folder a version (`word` "Version") or obsolete copy goes to: the archive folder when
// `toArchive` (followed by the file's folder relative to its tree when `keepStructure`), else
// the base folder followed by that relative folder. Folders end in "/".
QString CopyFolderFor(bool toArchive, const QString &archive, bool keepStructure, const QString &base,
                      const QString &relative);
// "name (Version 2007-03-15 14-05-09).ext" in `folder` (with "/") for a file named `fileName`,
// stamped now.
QString DatedCopyName(const QString &folder, const QString &fileName, const QString &word);
// The name a version or obsolete copy was made from ("a (Version 2007-03-15 14-05-09).txt"
// gives "a.txt"); any other name maps to itself. The word is matched without regard to case.
QString CopyBaseName(const QString &name, const QString &word);
// Of the names in a copy folder, the copies of `fileName` to delete so that a new one keeps
// `quota` copies: the oldest first. None when the quota is 0 (unlimited).
QStringList CopiesOverQuota(const QStringList &names, const QString &fileName, const QString &word,
                            int quota);
void LogCopyOverQuota(const TStorageReporter &run, const QString &path, bool obsolete);
// A version or obsolete folder that cannot be used stops the run.
void ReportVersionsFolderInvalid(const TStorageReporter &run, const QString &folder);
void ReportObsoleteFolderInvalid(const TStorageReporter &run, const QString &folder,
                                 const QString &description, int code);
// The line before a version copy is made; false when the answer stops the run.
bool ConfirmVersion(const TStorageReporter &run, const QString &target, const QString &name);
void ReportVersionFailure(const TStorageReporter &run, const QString &target);
// The lines before an obsolete file is deleted or moved away (`key`: the storage's message
// key); false when the answer stops the run.
bool AnnounceObsoleteDeletion(const TStorageReporter &run, const QString &path);
void ReportObsoleteDeletionFailure(const TStorageReporter &run, const QString &path);
bool ConfirmObsoleteMove(const TStorageReporter &run, const QString &path, const QString &name,
                         const char *key);
void ReportObsoleteMoveFailure(const TStorageReporter &run, const QString &path, const QString &name);
