/*
 * Holds the entries of a folder as fixed-size records, with their names packed end to end in one
 * shared buffer. Add stores a name and notes its offset and length in the entry; Name and Before
 * read it back through these. File status is flattened into plain integer fields and rebuilt as a
 * TListedStatus on request.
 */
#include "backup/execution/FolderListing.h"

#include "platform/FileNameCodec.h"

#include <algorithm>
#include <dirent.h>

static_assert(sizeof(TListedEntry) == 88, "a listed entry is kept without padding");
// The bytes of a directory entry's name fit a TListedEntry's length.
static_assert(sizeof(dirent::d_name) <= 256);

TListedStatus TListedEntry::Status() const
{
    return TListedStatus{
        mode_t(mode), size, {time_t(mtimeSec), long(mtimeNsec)}, {time_t(atimeSec), long(atimeNsec)}};
}

void TListedEntry::SetStatus(const struct stat &st)
{
    mode = st.st_mode;
    size = int64_t(st.st_size);
    mtimeSec = int64_t(st.st_mtim.tv_sec);
    mtimeNsec = uint32_t(st.st_mtim.tv_nsec);
    atimeSec = int64_t(st.st_atim.tv_sec);
    atimeNsec = uint32_t(st.st_atim.tv_nsec);
}

void TListedEntry::SetBirth(const struct timespec &birth)
{
    birthSec = int64_t(birth.tv_sec);
    birthNsec = uint32_t(birth.tv_nsec);
}

TListedStatus TListedEntry::TargetStatus() const
{
    // The access time is left zero, as none is kept for the target.
    return TListedStatus{mode_t(targetMode), targetSize, {time_t(targetMtimeSec), long(targetMtimeNsec)}, {}};
}

void TListedEntry::SetTargetStatus(const struct stat &st)
{
    targetMode = st.st_mode;
    targetSize = int64_t(st.st_size);
    targetMtimeSec = int64_t(st.st_mtim.tv_sec);
    targetMtimeNsec = uint32_t(st.st_mtim.tv_nsec);
}

void TFolderListing::Add(TListedEntry entry, const char *name, size_t length)
{
    entry.nameOffset = uint32_t(m_names.size());
    // Names must not exceed 255 bytes: a length of 256 would be stored as 0.
    entry.nameLength = uint8_t(length);
    entry.asciiName = std::all_of(name, name + length, [](char c) { return uchar(c) < 0x80; });
    m_names.append(name, qsizetype(length));
    entries.push_back(entry);
}

QString TFolderListing::Name(const TListedEntry &e) const
{
    const std::string_view raw = RawName(e);
    // Pure ASCII reads the same as Latin-1, so such names skip the file name codec.
    return e.asciiName ? QString::fromLatin1(raw.data(), qsizetype(raw.size()))
                       : platform::decodeFileName(raw.data(), qsizetype(raw.size()));
}

bool TFolderListing::Before(const TListedEntry &a, const TListedEntry &b) const
{
    // Plain ASCII names order by their bytes as by their characters.
    if (a.asciiName && b.asciiName)
        return RawName(a) < RawName(b);
    // One non-ASCII name is enough to compare both as decoded text, whose order can differ from
    // that of the bytes.
    return Name(a) < Name(b);
}

void TFolderListing::Sort()
{
    // Only the entries move; their offsets keep pointing at the right names.
    std::sort(entries.begin(), entries.end(),
              [this](const TListedEntry &a, const TListedEntry &b) { return Before(a, b); });
    // Spare capacity left from adding is given back here, so Sort belongs after the last Add.
    entries.shrink_to_fit();
    m_names.squeeze();
}
