#pragma once
// TFolderListing: what a scan uses of the entries of one folder, sorted by name.
//
// A scan holds the listing of a large folder whole while it goes through it, and listings of
// the folders ahead wait for it (TFolderLookahead), so an entry is kept small: its name as the
// system's bytes in one buffer of the listing (decoded when the scan takes it), its times
// without the padding of a timespec, and of its target only what the copy rules compare.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <string_view>
#include <sys/stat.h>

// What a scan uses of a file's status; the storage is handed it for the file being scanned.
struct TListedStatus
{
    mode_t mode = 0;
    int64_t size = 0;
    struct timespec mtime = {};
    struct timespec atime = {};

    static TListedStatus Of(const struct stat &st)
    {
        return TListedStatus{st.st_mode, int64_t(st.st_size), st.st_mtim, st.st_atim};
    }
};

// One entry of a listing. Its fields are ordered so that none is padded.
struct TListedEntry
{
    TListedStatus Status() const; // links followed
    void SetStatus(const struct stat &st);
    struct timespec Birth() const { return {time_t(birthSec), long(birthNsec)}; } // when hasBirth
    void SetBirth(const struct timespec &birth);
    // The target's type, size and modification time (no access time).
    TListedStatus TargetStatus() const;
    void SetTargetStatus(const struct stat &st);

    int64_t size = 0;
    int64_t mtimeSec = 0;
    int64_t atimeSec = 0;
    int64_t birthSec = 0;
    int64_t targetSize = 0;
    int64_t targetMtimeSec = 0;
    uint32_t mtimeNsec = 0;
    uint32_t atimeNsec = 0;
    uint32_t birthNsec = 0;
    uint32_t targetMtimeNsec = 0;
    uint32_t mode = 0;
    uint32_t targetMode = 0;
    // Compressed and encrypted (platform::FileAttribute bits); archive and system too when the
    // listing was asked for DOS attributes and the file system keeps them (files only).
    uint32_t attributes = 0;
    // The entry of the same name in the target folder: -1 when not looked at, 0 when
    // TargetStatus() holds its status, else the error of the look.
    int32_t targetError = -1;
    uint32_t nameOffset = 0; // of the name in the listing's names (set by TFolderListing::Add)
    uint8_t nameLength = 0;  // a name has at most NAME_MAX (255) bytes
    bool asciiName = false;  // the name's bytes are its characters
    bool isDir = false;
    bool hasBirth = false;
};

class TFolderListing
{
public:
    int error = 0; // the system error when the folder could not be opened
    // Files and real folders (no links to folders, devices or copies in progress), by name.
    // A deque: a listing of many thousand entries grows without being copied.
    std::deque<TListedEntry> entries;
    QString targetFolder;       // the target folder asked for; empty when targets were not looked up
    bool dosAttributes = false; // as asked for

    // Adds `entry` under the name a directory entry gave (`length` bytes, at most NAME_MAX).
    void Add(TListedEntry entry, const char *name, size_t length);
    // The name as the scan handles it (platform::decodeFileName).
    QString Name(const TListedEntry &e) const;
    // The name's bytes as the system gave them.
    std::string_view RawName(const TListedEntry &e) const
    {
        return {m_names.constData() + e.nameOffset, e.nameLength};
    }
    // Sorts the entries by name (as texts compare) and gives back the room their growth left.
    void Sort();

private:
    bool Before(const TListedEntry &a, const TListedEntry &b) const;

    QByteArray m_names; // every entry's name, one after the other, no separators
};
