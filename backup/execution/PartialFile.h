#pragma once
// TPartialFile: the file a copy writes before it takes its target's name.
//
// Where the target's file system allows it, the file has no name at all (O_TMPFILE) until it
// is complete, so a crash leaves nothing behind. Elsewhere (vfat, FUSE...) it has a short name
// of fixed length beside the target, ".bh~" + 16 hex digits + ".tmp", which fits beside any
// legal target name, and it is flock-ed by its writer for as long as it is written. Before the
// first such file in a folder, the process removes the ones left there by a crashed run: those
// of that form that nobody holds. A user's file of that form is only ever taken for a copy
// in progress while some process holds its lock.

#include "backup/execution/UniqueFd.h"

#include <QByteArray>

#include <sys/types.h>

class TPartialFile
{
public:
    TPartialFile() = default;
    ~TPartialFile();
    TPartialFile(const TPartialFile &) = delete;
    TPartialFile &operator=(const TPartialFile &) = delete;

    // Makes the file in the folder of `target` (both encoded) with permission bits `mode`;
    // false with errno set. `namedOnly` skips the anonymous file (a file system known not to
    // support it).
    bool Create(const QByteArray &target, mode_t mode, bool namedOnly = false);
    int Fd() const { return m_fd.get(); }
    bool Anonymous() const { return m_tempPath.isEmpty(); }

    // The complete file takes the target's name in one step, replacing what was there; the
    // file is closed. False with errno set (the file is then dropped).
    bool Publish(const QByteArray &target, bool targetAbsent);
    // Drops the unfinished file.
    void Discard();

    // `name` has the form of a named partial file.
    static bool IsTemporaryName(const char *name, size_t length);
    // The entry `name` of folder `dirFd` is a partial file a live process is writing.
    static bool InProgress(int dirFd, const char *name);
    // Removes the partial files of `folder` that no process holds; how many.
    static int RemoveStale(const QByteArray &folder);

private:
    bool CreateNamed(const QByteArray &folder, mode_t mode);
    bool LinkAnonymous(const QByteArray &target, bool targetAbsent);
    static QByteArray TemporaryPath(const QByteArray &folder);
    static void RemoveStaleOnce(const QByteArray &folder);

    TUniqueFd m_fd;
    QByteArray m_tempPath; // empty for the anonymous file
};
