#pragma once
// File and volume routines beneath the storages and the runner. Plain functions without state;
// none of them logs. Failures are results (and error codes: errno values, with -1 for a
// cancelled copy), never exceptions.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// The file-name part of `path` with its last extension cut.
QString NameWithoutExt(const QString &path);
// The extension of the file-name part, with its dot; empty when there is none.
QString FileExtWithDot(const QString &path);

// Bytes available to the user on the volume of `path`; the largest value when unknown.
uint64_t FreeSpace(const QString &path);
// A "drive" is a mount point here.
bool DriveWriteProtected(const QString &mountPoint);
bool DriveReady(const QString &mountPoint);
QString DriveKindName(int kind); // platform::DriveKind ordinal
struct TDriveInfo
{
    QString Drive;
    QString KindName;
    QString Access; // "R/O", "R/W", or empty when not ready
    uint64_t TotalSize = 0;
    uint64_t FreeSize = 0;
    uint32_t SerialNumber = 0;
    QString Label;
    bool Ready = false;
};
TDriveInfo ReadDriveInfo(const QString &mountPoint);

// Sum of sizes and number of the plain files directly in `folder`.
uint64_t FolderFilesSize(const QString &folder, int *fileCount = nullptr);
bool FolderHasNoFiles(const QString &folder);
// False for a path at or below a place where a disk is expected to be mounted (a removable-media
// root, an fstab mount point) while nothing is mounted there.
bool DrivePresent(const QString &path);
// Validates `path` as a folder name and tests (or, with `create`, makes with its parents) it.
bool CheckFolder(const QString &path, bool create);
// Removes `folder` with everything in it.
bool ShellDeleteFolder(const QString &folder);
// Another process holds a lock on the file, or it cannot be opened for reading.
bool FileInUse(const QString &path);
bool FileInUse(int openFd);
bool SendToRecycleBin(const QString &path);

// CRC-32 (IEEE 802.3) of a whole file; 0 when it cannot be read.
uint32_t FileCrc32(const QString &path, const std::atomic<bool> *cancel = nullptr);
bool SameCrc(const QString &a, const QString &b);

// Last-write time as local date-time at two-second precision; 0 for a missing path or a folder.
double FileTime(const QString &path);
bool HasAttributes(const QString &path, uint32_t attributes);
uint64_t FileSize64(const QString &path);
// Something is at `path` (links followed).
bool PathExists(const QString &path);
// Clears read-only first (any failure gives false), then deletes.
bool DeleteFileForce(const QString &path);
// The system's text for an errno-style code.
QString SystemErrorText(int code);

// Copies made again of a source that changed while it was copied.
inline constexpr int ChangedSourceRetries = 3;
// Whether a file kept its size and modification time between two looks.
bool SameFileStamp(const struct stat &before, const struct stat &after);

struct TCopyHooks
{
    // Called between blocks and while waiting; may block (a paused run).
    std::function<void()> pausePoint;
    // Bytes written so far in this copy.
    std::function<void(uint64_t)> progress;
    // The source already open for reading (borrowed, left open), or -1 to open it by name.
    int sourceFd = -1;
    // The caller has just found nothing at the target's name, so it need not be looked at.
    bool targetAbsent = false;
    // Called once the copy is complete, just before it takes the target's name (the old target
    // is still in place: a version of it may be saved now); false abandons the copy (cancel).
    std::function<bool()> beforeReplace;
    // Set to whether the source still changed after the last of the copies made while it
    // changed; such a copy carries a time before the source's.
    bool *sourceUnsettled = nullptr;
};

// Copies `source` to `target`. The data goes to a temporary file in the target's folder (one
// without a name where the file system allows it, see TPartialFile) that replaces the target
// only once it is complete with the source's permissions and times, so the previous target
// survives a failure, a cancel or a crash and no truncated file ever carries the target's name. `rate` in
// bytes per second, <= 0 for no limit (then the kernel copies, sharing extents where the file system can).
// Blocks are at most 256 KiB, one second's worth with a smaller rate. Error codes: errno values, EINVAL for a
// copy onto itself, -1 when cancelled. With `clearArchiveBit`, the source's archive attribute is cleared once
// the copy is in place, where its file system keeps one (a failure there fails the copy).
bool CopyFileLimited(const QString &source, const QString &target, int64_t rate, bool clearArchiveBit,
                     const std::atomic<bool> *cancel, int &errorCode, const TCopyHooks &hooks = {});

// rename(2), falling back to CopyFileLimited and deleting the source. Never replaces an
// existing target (EEXIST).
bool MoveFileWithFallback(const QString &source, const QString &target, int64_t rate,
                          const std::atomic<bool> *cancel, int &errorCode, const TCopyHooks &hooks = {});

// Date-time helpers in the task record's form (days since 1899-12-30, local).
double DateTimeNow();
// "YYYY-MM-DD HH-NN-SS" of the current local time.
QString CopyTimeStamp();
