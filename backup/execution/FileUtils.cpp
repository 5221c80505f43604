#include "backup/execution/FileUtils.h"

#include "backup/execution/PartialFile.h"
#include "backup/execution/UniqueFd.h"

#include "common/DateTimeUtils.h"
#include "platform/DosAttributes.h"
#include "platform/ExpectedMounts.h"
#include "platform/FileAttributes.h"
#include "platform/FileLocks.h"
#include "platform/FileNameCodec.h"
#include "platform/MountedVolumes.h"
#include "platform/TrashCan.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t MaxBlock = 262144;

QByteArray enc(const QString &p) { return platform::encodeFileName(p); }

bool cancelled(const std::atomic<bool> *cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

bool writeAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        len -= size_t(n);
    }
    return true;
}

// The process's file creation mask, read once without changing it (reading it through umask()
// would briefly change it for every thread; the program never sets it); -1 when unknown.
int processUmask()
{
    static const int mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return int(line.mid(6).trimmed().toInt(nullptr, 8));
        return -1;
    }();
    return mask;
}

// mkdir -p of an encoded path.
bool MakePath(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const qsizetype slash = path.lastIndexOf('/', path.endsWith('/') ? path.size() - 2 : -1);
    if (slash > 0 && !MakePath(path.left(slash)))
        return false;
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST;
}

// Errors of copy_file_range that only say the kernel cannot copy between these two files.
bool kernelRefused(int code)
{
    return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EBADF
           || code == EPERM;
}

// Bytes [from, to) of the source to the same offsets of the target, in the kernel (sharing
// extents where the file system can), in chunks that keep cancel and pause responsive. `done`
// counts the bytes copied for progress. 0 (also when the source ends early), the error code,
// or -1 when cancelled.
int copyRange(int inFd, int outFd, off_t from, off_t to, const std::atomic<bool> *cancel,
              const TCopyHooks &hooks, uint64_t &done)
{
    constexpr off_t Chunk = 16 << 20;
    off_t in = from, out = from;
    while (in < to) {
        if (hooks.pausePoint)
            hooks.pausePoint();
        if (cancelled(cancel))
            return -1;
        const ssize_t n = ::copy_file_range(inFd, &in, outFd, &out, size_t(std::min(to - in, Chunk)), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        done += uint64_t(n);
        if (hooks.progress)
            hooks.progress(done);
    }
    return 0;
}

// The data runs of a sparse source into the empty target at the same offsets, so that its
// holes stay holes; the target then takes the source's size. 0, the error code (-1 when
// cancelled); kernelRefused() codes when the kernel cannot copy between the two.
int copySparse(int inFd, int outFd, off_t size, const std::atomic<bool> *cancel, const TCopyHooks &hooks)
{
    uint64_t done = 0;
    off_t pos = 0;
    while (pos < size) {
        const off_t data = ::lseek(inFd, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole runs to the end
        if (data < 0)
            return errno;
        const off_t hole = ::lseek(inFd, data, SEEK_HOLE);
        if (hole < 0)
            return errno;
        if (const int code = copyRange(inFd, outFd, data, hole, cancel, hooks, done))
            return code;
        pos = hole;
    }
    return ::ftruncate(outFd, size) == 0 ? 0 : errno;
}

// The data of the open source into the open target, both from their start; 0 or the error
// code (-1 when cancelled).
int copyData(int inFd, int outFd, const struct stat &st, int64_t rate, const std::atomic<bool> *cancel,
             const TCopyHooks &hooks)
{
    // A source with fewer blocks than its size has holes (a disk image, a database file):
    // only its data is copied. Where the kernel cannot, it is copied whole below.
    if (rate <= 0 && st.st_size > 0 && uint64_t(st.st_blocks) * 512 < uint64_t(st.st_size)) {
        const int code = copySparse(inFd, outFd, st.st_size, cancel, hooks);
        if (!kernelRefused(code))
            return code;
        if (::ftruncate(outFd, 0) != 0)
            return errno;
    }
    uint64_t done = 0;
    bool kernelCopy = rate <= 0;
    if (kernelCopy) {
        const int code = copyRange(inFd, outFd, 0, st.st_size, cancel, hooks, done);
        if (code != 0 && !(done == 0 && kernelRefused(code)))
            return code;
        kernelCopy = code == 0; // else plain reads and writes
        // The file may have grown while it was copied: take the rest the plain way.
        if (kernelCopy && done >= uint64_t(st.st_size)) {
            char probe;
            const ssize_t more = ::pread(inFd, &probe, 1, off_t(done));
            if (more > 0)
                kernelCopy = false;
        }
    }
    if (!kernelCopy) {
        if (::lseek(inFd, off_t(done), SEEK_SET) < 0 || ::lseek(outFd, off_t(done), SEEK_SET) < 0)
            return errno;
        const size_t block = (rate > 0 && rate < int64_t(MaxBlock)) ? size_t(rate) : MaxBlock;
        std::unique_ptr<char[]> buf(new (std::nothrow) char[block]);
        if (!buf)
            return ENOMEM;
        const auto start = std::chrono::steady_clock::now();
        uint64_t sinceStart = 0;
        for (;;) {
            if (hooks.pausePoint)
                hooks.pausePoint();
            const ssize_t n = ::read(inFd, buf.get(), block);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (cancelled(cancel))
                return -1;
            if (n == 0)
                break;
            if (!writeAll(outFd, buf.get(), size_t(n)))
                return errno;
            done += uint64_t(n);
            sinceStart += uint64_t(n);
            if (hooks.progress)
                hooks.progress(done);
            // Keep the average rate of the whole file at or below the limit.
            while (rate > 0 && sinceStart > uint64_t(rate)) {
                const auto secs =
                    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                        .count();
                if (sinceStart / uint64_t(std::max<int64_t>(secs, 1)) <= uint64_t(rate))
                    break;
                if (cancelled(cancel))
                    return -1;
                if (hooks.pausePoint)
                    hooks.pausePoint();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (size_t(n) < block)
                break;
        }
    }
    return 0;
}

// The source is unchanged since `before`: same size, same modification time.
} // namespace

bool SameFileStamp(const struct stat &before, const struct stat &after)
{
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec
           && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

QString NameWithoutExt(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    return dot > 0 ? name.left(dot) : (dot == 0 ? QString() : name);
}

QString FileExtWithDot(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    return dot >= 0 ? name.mid(dot) : QString();
}

uint64_t FreeSpace(const QString &path)
{
    // Asked before every copy: an existing folder is asked directly, without the walk up to
    // the nearest existing one.
    struct statvfs vfs;
    if (::statvfs(enc(path).constData(), &vfs) == 0)
        return uint64_t(vfs.f_bavail) * vfs.f_frsize;
    const platform::VolumeSpace s = platform::volumeSpace(path);
    return s.ok ? s.available : UINT64_MAX;
}

bool DriveWriteProtected(const QString &mountPoint)
{
    const QString probe = mountPoint + QStringLiteral("/RWRO") + QString::number(::getpid())
                          + QString::number(QRandomGenerator::global()->generate(), 16);
    const int fd = ::open(enc(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EROFS || errno == EACCES || errno == EPERM;
    ::close(fd);
    return ::unlink(enc(probe).constData()) != 0;
}

bool DriveReady(const QString &mountPoint)
{
    return platform::volumeSpace(mountPoint).ok && QFileInfo(mountPoint).isDir();
}

QString DriveKindName(int kind)
{
    switch (platform::DriveKind(kind)) {
    case platform::DriveKind::Removable: return QStringLiteral("Removable");
    case platform::DriveKind::Fixed: return QStringLiteral("Fixed");
    case platform::DriveKind::Network: return QStringLiteral("Network");
    case platform::DriveKind::CdRom: return QStringLiteral("CDROM");
    case platform::DriveKind::Ram: return QStringLiteral("RAM");
    default: return QStringLiteral("Unknown");
    }
}

TDriveInfo ReadDriveInfo(const QString &mountPoint)
{
    TDriveInfo info;
    info.Drive = mountPoint;
    const platform::MountedVolume v = platform::volumeOf(mountPoint);
    info.KindName = DriveKindName(int(platform::driveKind(v)));
    if (!DriveReady(mountPoint))
        return info;
    const platform::VolumeSpace s = platform::volumeSpace(mountPoint);
    info.Ready = true;
    info.Access =
        (v.readOnly || DriveWriteProtected(mountPoint)) ? QStringLiteral("R/O") : QStringLiteral("R/W");
    info.TotalSize = s.total;
    info.FreeSize = s.available;
    info.Label = platform::volumeLabel(v);
    bool ok = false;
    info.SerialNumber = platform::volumeSerial(v).right(8).toUInt(&ok, 16);
    if (!ok)
        info.SerialNumber = 0;
    return info;
}

uint64_t FolderFilesSize(const QString &folder, int *fileCount)
{
    uint64_t total = 0;
    int count = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        total += uint64_t(e.size());
        ++count;
    }
    if (fileCount)
        *fileCount = count;
    return total;
}

bool FolderHasNoFiles(const QString &folder)
{
    int n = 0;
    FolderFilesSize(folder, &n);
    return n == 0;
}

bool DrivePresent(const QString &path)
{
    // A folder where a disk is expected to be mounted is there only with the disk: an empty
    // mount point is not the disk the task names.
    if (path == QLatin1String("/"))
        return true;
    return platform::ExpectedMounts::system().present(path);
}

bool CheckFolder(const QString &path, bool create)
{
    // Unsafe or malformed names never reach the file system.
    if (path.trimmed().isEmpty() || path.contains(QChar(0)) || path.contains(QLatin1String("//"))
        || !path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts)
        if (p == QLatin1String(".."))
            return false;
    // Tested before anything is made: folders made on an empty mount point would fill the
    // system disk and hide under the disk once it is mounted.
    if (!DrivePresent(path)) {
        errno = ENODEV;
        return false;
    }
    if (create && !MakePath(enc(path)))
        return false;
    struct stat st;
    return ::stat(enc(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ShellDeleteFolder(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (f.isEmpty() || f == QLatin1String("/"))
        return false;
    return QDir(f).removeRecursively();
}

bool FileInUse(const QString &path) { return platform::fileLockedByOther(path); }

bool FileInUse(int openFd) { return platform::fileLockedByOther(openFd); }

bool SendToRecycleBin(const QString &path) { return platform::moveToTrash(path); }

uint32_t FileCrc32(const QString &path, const std::atomic<bool> *cancel)
{
    TUniqueFd fd(::open(enc(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return 0;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    constexpr size_t Block = 65521 * 16; // a whole number of the classic 65521-byte blocks
    std::unique_ptr<char[]> buf(new char[Block]);
    uLong crc = crc32_z(0L, Z_NULL, 0);
    for (;;) {
        if (cancelled(cancel))
            return 0;
        const ssize_t n = ::read(fd.get(), buf.get(), Block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (n == 0)
            break;
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(buf.get()), size_t(n));
    }
    return uint32_t(crc);
}

bool SameCrc(const QString &a, const QString &b) { return FileCrc32(a) == FileCrc32(b); }

double FileTime(const QString &path)
{
    struct stat st;
    if (::stat(enc(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    // Local time at two-second precision: seconds rounded down to even, no fraction.
    return LocalFileDateTime(st.st_mtim.tv_sec);
}

bool HasAttributes(const QString &path, uint32_t attributes)
{
    uint32_t a = 0;
    return platform::fileAttributes(path, a) && (a & attributes) == attributes;
}

uint64_t FileSize64(const QString &path)
{
    struct stat st;
    if (::stat(enc(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return uint64_t(st.st_size);
}

bool PathExists(const QString &path)
{
    struct stat st;
    return ::stat(enc(path).constData(), &st) == 0;
}

bool DeleteFileForce(const QString &path)
{
    // Read-only is the owner's write permission: one status query, not all the attributes.
    struct stat st;
    if (::lstat(enc(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)
        && !platform::setReadOnly(path, false))
        return false;
    return ::unlink(enc(path).constData()) == 0;
}

QString SystemErrorText(int code)
{
    if (code == -1)
        return QStringLiteral("Operation cancelled");
    return QString::fromLocal8Bit(std::strerror(code));
}

bool CopyFileLimited(const QString &source, const QString &target, int64_t rate, bool clearArchiveBit,
                     const std::atomic<bool> *cancel, int &errorCode, const TCopyHooks &hooks)
{
    errorCode = 0;
    const QFileInfo si(source), ti(target);
    struct stat tst;
    const bool targetExists = !hooks.targetAbsent && ::stat(enc(target).constData(), &tst) == 0;
    // One file under two names (links on the way): only the same inode can be, so the costly
    // resolution of both paths is left to that case.
    struct stat sst;
    if (si.absoluteFilePath() == ti.absoluteFilePath()
        || (targetExists && ::stat(enc(source).constData(), &sst) == 0 && sst.st_dev == tst.st_dev
            && sst.st_ino == tst.st_ino && si.canonicalFilePath() == ti.canonicalFilePath())) {
        errorCode = EINVAL;
        return false;
    }
    TUniqueFd owned(hooks.sourceFd < 0 ? ::open(enc(source).constData(), O_RDONLY | O_CLOEXEC) : -1);
    const int inFd = hooks.sourceFd < 0 ? owned.get() : hooks.sourceFd;
    if (inFd < 0) {
        errorCode = errno;
        return false;
    }
    struct stat st;
    if (::fstat(inFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errorCode = S_ISDIR(st.st_mode) ? EISDIR : errno;
        return false;
    }
    if (targetExists && S_ISDIR(tst.st_mode)) {
        errorCode = EISDIR;
        return false;
    }
    const QByteArray targetName = enc(target);
    TPartialFile partial;
    if (!partial.Create(targetName, (st.st_mode & 0777) | S_IWUSR)) {
        errorCode = errno;
        return false;
    }
    const int outFd = partial.Fd();
    auto fail = [&](int code) {
        errorCode = code;
        partial.Discard();
        return false;
    };

    // A file written to while it is copied (a growing log) would be kept as a stale prefix
    // with a time that later runs take for the source's: it is copied again while it changes,
    // a few times.
    bool unsettled = false;
    for (int attempt = 0;; ++attempt) {
        if (const int code = copyData(inFd, outFd, st, rate, cancel, hooks))
            return fail(code);
        struct stat now;
        if (::fstat(inFd, &now) != 0)
            return fail(errno);
        if (SameFileStamp(st, now))
            break;
        st = now;
        if (attempt == ChangedSourceRetries) {
            unsettled = true;
            break;
        }
        if (::lseek(inFd, 0, SEEK_SET) < 0 || ::ftruncate(outFd, 0) != 0 || ::lseek(outFd, 0, SEEK_SET) < 0)
            return fail(errno);
    }
    if (cancelled(cancel))
        return fail(-1);
    // Permissions and times of the source, then the complete copy takes the target's name. The
    // file was made with the source's permission bits less the creation mask: when that left
    // them whole, they need no second setting.
    const int mask = processUmask();
    const mode_t wanted = st.st_mode & 07777;
    const bool madeRight =
        mask >= 0 && (wanted & ~mode_t(0777)) == 0 && ((wanted | S_IWUSR) & ~mode_t(mask)) == wanted;
    if (!madeRight && ::fchmod(outFd, wanted) != 0)
        return fail(errno);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (unsettled) {
        // Older than the source by more than the two seconds that compare equal: the next run
        // takes the source for newer and copies it again.
        times[1].tv_sec -= 4;
        times[1].tv_nsec = 0;
    }
    if (::futimens(outFd, times) != 0)
        return fail(errno);
    // The old file keeps its name until the new copy is complete (a version of it is made now).
    if (hooks.beforeReplace && !hooks.beforeReplace())
        return fail(-1);
    if (!partial.Publish(targetName, !targetExists)) {
        errorCode = errno;
        return false;
    }
    if (hooks.sourceUnsettled)
        *hooks.sourceUnsettled = unsettled;
    // Only once the copy is in place: a bit cleared too early would hide the file from the
    // next run. Nothing to do where the file system keeps no DOS attributes.
    if (clearArchiveBit && !platform::clearArchiveAttribute(inFd)) {
        errorCode = errno;
        return false;
    }
    return true;
}

bool MoveFileWithFallback(const QString &source, const QString &target, int64_t rate,
                          const std::atomic<bool> *cancel, int &errorCode, const TCopyHooks &hooks)
{
    errorCode = 0;
    if (cancelled(cancel)) {
        errorCode = -1;
        return false;
    }
    if (::renameat2(AT_FDCWD, enc(source).constData(), AT_FDCWD, enc(target).constData(), RENAME_NOREPLACE)
        == 0)
        return true;
    // An existing target, another file system, or no support for the flag: copy, then delete.
    if (!CopyFileLimited(source, target, rate, false, cancel, errorCode, hooks))
        return false;
    if (!DeleteFileForce(source)) {
        errorCode = errno;
        return false;
    }
    return true;
}

double DateTimeNow() { return NowDateTime(); }

QString CopyTimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
}
