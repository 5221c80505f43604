#pragma once
// The file-system records of one opened drive, and reading their content.

#include "recovery/engine/Drives.h"
#include "recovery/engine/Source.h"
#include "recovery/engine/Tsk.h"
#include "recovery/engine/undelete.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Catalog
{
public:
    // Receives consecutive content: data, its length, bytes written so far and the total.
    // Returns false to stop.
    using ContentSink = std::function<bool(const uint8_t *data, size_t len)>;

    explicit Catalog(const Drive &drive);

    // Opens the drive and walks its file system. False with error when the drive cannot be read;
    // true with no records (and error set) when there is no file system the walker knows.
    bool open(std::string *error);

    const Drive &drive() const { return m_drive; }
    Source &source() { return m_source; }
    bool hasFileSystem() const { return bool(m_fs); }
    size_t count() const { return m_entries.size(); }
    const TFoundFileRecord *record(size_t index) const;
    const TFoundFileRecord *findById(int64_t id) const;
    std::wstring pathOf(const TFoundFileRecord &record) const;
    int64_t clusterBytes() const { return m_clusterBytes; }

    // Byte-level allocation of the volume: allocated(pos) for the carver. Built on first use.
    void buildAllocationMap();
    bool allocated(int64_t pos) const;
    // Whether the allocation of the volume is known (it is not without a file system).
    bool hasAllocationMap() const { return !m_allocBits.empty(); }
    // Allocated bytes in [pos, end of the drive).
    int64_t allocatedBytesFrom(int64_t pos) const;
    int64_t blockBytes() const { return m_blockBytes; }
    int64_t freeBytes() const { return m_freeBytes; }

    // Streams the content of a file-system record (Id > 0). Deleted FAT files are read along the
    // free clusters (see readFatDeleted). Returns false when the content could not be read
    // completely (what could be read has been passed to sink), with error set.
    // Failing reads are retried and narrowed down as policy says (no retries without one);
    // what stays unreadable is passed on as zeros and counted in policy->badBytes.
    bool readContent(int64_t id, const ContentSink &sink, const volatile int32_t *runFlag, std::string *error,
                     ReadPolicy *policy = nullptr);

private:
    struct Entry
    {
        TFoundFileRecord rec{};
        std::wstring name;
        std::wstring folder; // "/a/b/" of the parent
        TSK_INUM_T inode = 0;
        bool nonResident = false;
    };
    static TSK_WALK_RET_ENUM walkCallback(TSK_FS_FILE *file, const char *path, void *self);
    TSK_WALK_RET_ENUM onEntry(TSK_FS_FILE *file, const char *path);
    bool enterFolderOnce(TSK_FS_FILE *file, const char *path);
    void noteNamed(TSK_FS_FILE *file, const char *path);
    std::string shownFolder(TSK_FS_FILE *file, const std::string &walkPath) const;
    bool blockMapTooLong(const TSK_FS_META *meta) const;
    void buildAllocationMapOnce();
    bool readFatDeleted(const Entry &e, const ContentSink &sink, std::string *error, ReadPolicy *policy);
    std::map<int64_t, int64_t> fatClaims(const Entry &self) const;
    int64_t drivePositionOf(TSK_FS_FILE *file, int64_t off) const;
    ssize_t readFileDamaged(TSK_FS_FILE *file, int64_t off, uint8_t *buf, size_t want, ReadPolicy *policy);

    Drive m_drive;
    Source m_source;
    TskImg m_img;
    TskFs m_fs;
    std::vector<Entry> m_entries;
    struct WalkState *m_walkState = nullptr;
    std::vector<uint64_t> m_allocBits;  // one bit per file-system block
    std::vector<int64_t> m_allocBefore; // allocated blocks in the words before each word
    int64_t m_blockBytes = 512;
    int64_t m_clusterBytes = 512;
    int64_t m_freeBytes = 0;
    std::once_flag m_allocOnce;
    mutable std::mutex m_tskMutex;
};

} // namespace engine
