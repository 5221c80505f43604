/*
 * Turns one statx() answer into a classic stat record plus birth time and inode flags, and derives
 * DOS-style bits from it. fileAttributes() starts with the inode flags from fileStatusAt(), adds
 * bits from the mode and the name, and finally asks the DOS attribute store for archive and
 * system. It examines a link itself, whereas setReadOnly() follows links and changes the target.
 */
#include "platform/FileAttributes.h"

#include "platform/DosAttributes.h"
#include "platform/FileNameCodec.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

struct timespec toTimespec(const struct statx_timestamp &t)
{
    struct timespec ts;
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

void toStat(const struct statx &sx, struct stat &st)
{
    st = {};
    // statx reports major and minor numbers apart; joined, they can be compared with the st_dev of
    // an ordinary stat().
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st.st_size = off_t(sx.stx_size);
    st.st_blksize = blksize_t(sx.stx_blksize);
    st.st_blocks = blkcnt_t(sx.stx_blocks);
    st.st_atim = toTimespec(sx.stx_atime);
    st.st_mtim = toTimespec(sx.stx_mtime);
    st.st_ctim = toTimespec(sx.stx_ctime);
}

} // namespace

bool fileStatusAt(int dirFd, const char *name, FileStatus &status, bool noFollow)
{
    // One query gives all: statx costs what stat does.
    struct statx sx;
    const int flags = AT_STATX_SYNC_AS_STAT | (noFollow ? AT_SYMLINK_NOFOLLOW : 0);
    if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    toStat(sx, status.st);
    // The returned mask tells what was really supplied: a file system without birth times still
    // lets the call succeed.
    status.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    status.birth = status.hasBirth ? toTimespec(sx.stx_btime) : timespec{};
    status.inodeAttributes = 0;
    // A clear attribute bit means "no" only where the mask says the file system supports it, so
    // both are tested.
    if ((sx.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (sx.stx_attributes & STATX_ATTR_COMPRESSED))
        status.inodeAttributes |= AttrCompressed;
    if ((sx.stx_attributes_mask & STATX_ATTR_ENCRYPTED) && (sx.stx_attributes & STATX_ATTR_ENCRYPTED))
        status.inodeAttributes |= AttrEncrypted;
    return true;
}

bool fileAttributes(const QString &path, uint32_t &attributes)
{
    const QByteArray p = encodeFileName(path);
    FileStatus status;
    if (!fileStatusAt(AT_FDCWD, p.constData(), status, true))
        return false;
    attributes = status.inodeAttributes;
    if (!(status.st.st_mode & S_IWUSR))
        attributes |= AttrReadOnly;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        attributes |= AttrHidden;
    if (S_ISDIR(status.st.st_mode))
        attributes |= AttrDirectory;
    // The store lookup and the reads behind it follow links, so a link would otherwise be given
    // its target's bits.
    if (!S_ISLNK(status.st.st_mode)) {
        const DosAttributeStore store = dosAttributeStoreOf(p.constData());
        uint32_t dos = 0;
        // Read-only and hidden from the store are dropped, since here they come from the mode and
        // the name: stored bits 0x27 add only 0x24.
        if (store != DosAttributeStore::None && readDosAttributes(store, p.constData(), dos))
            attributes |= dos & (AttrArchive | AttrSystem);
    }
    return true;
}

bool setReadOnly(const QString &path, bool readOnly)
{
    const QByteArray p = encodeFileName(path);
    struct stat st;
    if (::stat(p.constData(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Setting removes write permission for all, clearing restores only the owner's: 0664 becomes
    // 0444, then 0644.
    mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    // With nothing to change chmod is skipped, so the call succeeds even for a file the user does
    // not own.
    return mode == (st.st_mode & 07777) || ::chmod(p.constData(), mode) == 0;
}

} // namespace platform
