#pragma once
// A mount namespace of the test process's own, for tests that need what only a mount gives
// (a small removable disk, a throw-away user account) without changing the machine: every
// mount made here is private to this process and disappears when it exits. Needs root (or
// CAP_SYS_ADMIN); callers skip with the reason given when it cannot be had.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privatemounts {

inline QString lastError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Call on the main thread before any worker thread starts: threads created afterwards share
// the namespace.
inline bool enter(QString *why)
{
    static int state = 0; // 0 not tried, 1 entered, -1 refused
    static QString reason;
    if (state == 0) {
        if (::geteuid() != 0) {
            state = -1;
            reason = QStringLiteral("needs root for a private mount namespace");
        } else if (::unshare(CLONE_NEWNS) != 0) {
            state = -1;
            reason = lastError("unshare(CLONE_NEWNS)");
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            state = -1;
            reason = lastError("making / private");
        } else {
            state = 1;
        }
    }
    if (why)
        *why = reason;
    return state == 1;
}

inline bool mountTmpfs(const QString &where, int sizeKiB, QString *why)
{
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0755";
    if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) == 0)
        return true;
    if (why)
        *why = lastError("mounting a tmpfs");
    return false;
}

// A small disk of a kind other than memory: an overlay whose writable layer lives on a tmpfs
// of `sizeKiB` mounted at `backing` (an existing empty folder). Its free space is the tmpfs's.
inline bool mountSmallDisk(const QString &where, const QString &backing, int sizeKiB, QString *why)
{
    if (!mountTmpfs(backing, sizeKiB, why))
        return false;
    for (const char *sub : {"/low", "/up", "/work"})
        ::mkdir(QFile::encodeName(backing + QLatin1String(sub)).constData(), 0755);
    const QByteArray options = "lowerdir=" + QFile::encodeName(backing)
                               + "/low,upperdir=" + QFile::encodeName(backing)
                               + "/up,workdir=" + QFile::encodeName(backing) + "/work";
    if (::mount("overlay", QFile::encodeName(where).constData(), "overlay", 0, options.constData()) == 0)
        return true;
    if (why)
        *why = lastError("mounting an overlay");
    ::umount2(QFile::encodeName(backing).constData(), MNT_DETACH);
    return false;
}

// Changes the size of a tmpfs in place, keeping its files.
inline bool resizeTmpfs(const QString &where, int sizeKiB)
{
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k";
    return ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", MS_REMOUNT, options.constData())
           == 0;
}

inline bool unmount(const QString &where)
{
    return ::umount2(QFile::encodeName(where).constData(), MNT_DETACH) == 0;
}

// Puts `replacement` over the file `target` for this process only.
inline bool bindFile(const QString &replacement, const QString &target, QString *why)
{
    if (::mount(QFile::encodeName(replacement).constData(), QFile::encodeName(target).constData(), nullptr,
                MS_BIND, nullptr)
        == 0)
        return true;
    if (why)
        *why = lastError("bind-mounting a file");
    return false;
}

} // namespace privatemounts
