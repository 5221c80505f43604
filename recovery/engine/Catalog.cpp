#include "recovery/engine/Catalog.h"

#include "recovery/engine/ClusterListSource.h"
#include "recovery/engine/FatChainJoin.h"
#include "recovery/engine/HeldDescriptors.h"

#include "recovery/engine/Formats.h"
#include "recovery/engine/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace engine {

struct WalkState
{
    std::map<std::string, int64_t> folderIds; // "a/b/" -> record id
    // Folders entered so far by record (<< 1) and first content block (<< 1 | 1), with their
    // node in the folder graph; the keys of live ones again.
    std::unordered_map<uint64_t, uint32_t> entered;
    std::unordered_set<uint64_t> enteredLive;
    // The folder graph as libtsk's walker sees it: every folder entry is an edge. Node 0 is the root.
    std::vector<std::vector<uint32_t>> edges{{}};
    std::unordered_map<std::string, uint32_t> nodeOfPath{{"", 0}};
    // Whether walking the graph the way libtsk does would take more than budget steps.
    bool folderWeb(size_t budget) const;
    TSK_LIST *unallocNamed = nullptr; // deleted records that have a name, for the orphan search
    size_t maxEntries = 0;
    // Folders by record (inode and sequence) with the path they are shown under, and the walk's
    // own paths below the orphan folder mapped to the path shown for them.
    struct KnownFolder
    {
        uint32_t seq;
        bool deleted;
        std::string path;
    };
    std::unordered_map<uint64_t, KnownFolder> folderPathOfRecord;
    std::map<std::string, std::string> shownPathOfWalkPath;
};

namespace {

const char kOrphans[] = "$OrphanFiles/";
const char kLostFiles[] = "Lost Files/";

TFileTime fileTime(time_t seconds, uint32_t nanos)
{
    if (seconds <= 0)
        return 0;
    return (uint64_t(seconds) + 11644473600ULL) * 10000000ULL + nanos / 100;
}

constexpr size_t kChunk = 1 << 20;

} // namespace

Catalog::Catalog(const Drive &drive)
    : m_drive(drive)
{
}

bool Catalog::open(std::string *error)
{
    if (!m_source.open(m_drive.path, m_drive.offset, m_drive.size, error))
        return false;
    m_clusterBytes = std::max<int64_t>(512, m_drive.record.BytesPerCluster);
    TskAllocationLimit limit(m_drive.size);
    m_img = openTskImage(m_drive.path);
    if (m_img)
        m_fs.reset(tsk_fs_open_img(m_img.get(), m_drive.offset, TSK_FS_TYPE_DETECT));
    tsk_error_reset();
    if (!m_fs) {
        if (error)
            *error =
                "No file system was recognised on " + m_drive.path + "; only a cluster search is possible.";
        return true;
    }
    m_blockBytes = m_fs->block_size;
    if (TSK_FS_TYPE_ISFAT(m_fs->ftype) && m_fs->ftype != TSK_FS_TYPE_EXFAT)
        m_clusterBytes = std::max<int64_t>(m_blockBytes, m_drive.record.BytesPerCluster);
    else if (!TSK_FS_TYPE_ISFAT(m_fs->ftype))
        m_clusterBytes = m_blockBytes;

    WalkState state;
    // No volume holds more names than it has room for (the smallest directory entry takes 12
    // bytes); past that the walk is going round a damaged structure.
    state.maxEntries = size_t(std::clamp<int64_t>(m_drive.size / 12 + 1000, 1000, 50'000'000));
    // An empty list would read as "not made yet"; the orphan folder's own number is no real record.
    tsk_list_add(&state.unallocNamed, TSK_FS_ORPHANDIR_INUM(m_fs.get()));
    state.entered.emplace(uint64_t(m_fs->root_inum) << 1, 0);
    state.enteredLive.insert(uint64_t(m_fs->root_inum) << 1);
    m_walkState = &state;
    // ext keeps nothing of a deleted file in its inode (no block map), so its orphan search (a
    // pass over every inode) only costs time.
    int walkFlags = TSK_FS_DIR_WALK_FLAG_RECURSE | TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_UNALLOC;
    if (TSK_FS_TYPE_ISEXT(m_fs->ftype))
        walkFlags |= TSK_FS_DIR_WALK_FLAG_NOORPHAN;
    const auto flags = TSK_FS_DIR_WALK_FLAG_ENUM(walkFlags);
    tsk_fs_dir_walk(m_fs.get(), m_fs->root_inum, flags, &Catalog::walkCallback, this);
    tsk_error_reset(); // a damaged directory ends its branch only; what was walked is kept
    tsk_list_free(state.unallocNamed);
    m_walkState = nullptr;

    // Folders above deleted entries carry the "contains deleted" flag.
    std::vector<size_t> indexById(m_entries.size() + 1);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i].rec.Name = m_entries[i].name.c_str();
        indexById[size_t(m_entries[i].rec.Id)] = i;
    }
    for (const Entry &e : m_entries) {
        if (!(e.rec.Flags & FOUND_FLAG_DELETED))
            continue;
        int64_t parent = e.rec.ParentId;
        for (int guard = 0; parent > 0 && guard < 4096; ++guard) {
            Entry &p = m_entries[indexById[size_t(parent)]];
            if (p.rec.Flags & FOUND_FLAG_CONTAINS_DELETED)
                break;
            p.rec.Flags |= FOUND_FLAG_CONTAINS_DELETED;
            parent = p.rec.ParentId;
        }
    }
    return true;
}

TSK_WALK_RET_ENUM Catalog::walkCallback(TSK_FS_FILE *file, const char *path, void *self)
{
    return static_cast<Catalog *>(self)->onEntry(file, path);
}

TSK_WALK_RET_ENUM Catalog::onEntry(TSK_FS_FILE *file, const char *path)
{
    if (!file || !file->name || !file->name->name)
        return TSK_WALK_CONT;
    noteNamed(file, path);
    const char *n = file->name->name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, ".."))
        return TSK_WALK_CONT;
    const TSK_FS_META *meta = file->meta;
    if (meta && meta->type == TSK_FS_META_TYPE_VIRT)
        return TSK_WALK_CONT; // the walker's own pseudo files ($MBR, $FAT1, ...)
    if (TSK_FS_TYPE_ISFAT(m_fs->ftype) && std::strstr(n, "(Volume Label Entry)"))
        return TSK_WALK_CONT; // the label is shown with the drive, it is no file
    const bool nameDeleted = file->name->flags & TSK_FS_NAME_FLAG_UNALLOC;
    const bool metaDeleted = meta && (meta->flags & TSK_FS_META_FLAG_UNALLOC);
    // A deleted name whose record now belongs to a live file: its data is not this file's.
    if (nameDeleted && meta && (meta->flags & TSK_FS_META_FLAG_ALLOC) && !TSK_FS_TYPE_ISFAT(m_fs->ftype))
        return TSK_WALK_CONT;
    if (m_entries.size() >= m_walkState->maxEntries)
        return TSK_WALK_STOP;

    // Orphaned records without content are leftovers of reused entries: nothing to recover.
    if (path && std::strstr(path, "$OrphanFiles") && (!meta || meta->size <= 0))
        return TSK_WALK_CONT;

    Entry e;
    const std::string folderKey = shownFolder(file, path ? path : "");
    e.name = utf8ToWide(n);
    e.folder = L"/" + utf8ToWide(folderKey);
    e.inode = file->name->meta_addr;
    TFoundFileRecord &r = e.rec;
    r.Id = int64_t(m_entries.size()) + 1;
    r.Ordinal = int64_t(m_entries.size());
    auto it = m_walkState->folderIds.find(folderKey);
    r.ParentId = it != m_walkState->folderIds.end() ? it->second : 0;
    const bool folder =
        file->name->type == TSK_FS_NAME_TYPE_DIR || file->name->type == TSK_FS_NAME_TYPE_VIRT_DIR
        || (meta && (meta->type == TSK_FS_META_TYPE_DIR || meta->type == TSK_FS_META_TYPE_VIRT_DIR));
    r.Flags =
        uint16_t((nameDeleted || metaDeleted ? FOUND_FLAG_DELETED : 0) | (folder ? FOUND_FLAG_FOLDER : 0));
    if (!meta || meta->type == TSK_FS_META_TYPE_VIRT_DIR || file->name->type == TSK_FS_NAME_TYPE_VIRT_DIR)
        r.Flags |= FOUND_FLAG_NO_PROPERTIES;
    r.Size = meta ? int64_t(meta->size) : -1;
    r.Cluster = -1;
    r.Offset = -1;
    if (meta) {
        r.Created = fileTime(meta->crtime, meta->crtime_nano);
        r.Accessed = fileTime(meta->atime, meta->atime_nano);
        r.Modified = fileTime(meta->mtime, meta->mtime_nano);
        if (!folder && meta->size > 0 && !blockMapTooLong(meta)) {
            const TSK_FS_ATTR *attr = tsk_fs_file_attr_get(file);
            if (attr && (attr->flags & TSK_FS_ATTR_NONRES)) {
                e.nonResident = true;
                for (const TSK_FS_ATTR_RUN *run = attr->nrd.run; run; run = run->next) {
                    if (run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE))
                        continue;
                    if (run->addr == 0 && run->len == 0)
                        continue;
                    r.Offset = int64_t(run->addr) * m_blockBytes;
                    r.Cluster = r.Offset / m_clusterBytes;
                    break;
                }
            }
        }
    }
    tsk_error_reset();
    if (!folder && (r.Flags & FOUND_FLAG_DELETED) && r.Size <= 0)
        r.Flags |= FOUND_FLAG_NO_CONTENT; // ext's deleted records lose size and extents
    if (folder) {
        m_walkState->folderIds[folderKey + n + "/"] = r.Id;
        if (meta)
            m_walkState->folderPathOfRecord[uint64_t(meta->addr)] = {
                uint32_t(meta->seq), bool(r.Flags & FOUND_FLAG_DELETED), folderKey + n + "/"};
        m_walkState->shownPathOfWalkPath[std::string(path ? path : "") + n + "/"] = folderKey + n + "/";
    }
    m_entries.push_back(std::move(e));
    if (meta && TSK_FS_IS_DIR_META(meta->type) && !enterFolderOnce(file, path))
        file->meta->type = TSK_FS_META_TYPE_REG; // listed, but the walker does not descend again
    return TSK_WALK_CONT;
}

// The folder an entry is shown in. libtsk puts the deleted records that no live folder lists
// under its orphan folder; where a record still names its parent folder (NTFS keeps the parent's
// record number in the name attribute) and that folder is known, the entry goes there, and the
// rest under "Lost Files".
std::string Catalog::shownFolder(TSK_FS_FILE *file, const std::string &walkPath) const
{
    const WalkState &w = *m_walkState;
    if (walkPath.compare(0, sizeof kOrphans - 1, kOrphans) != 0)
        return walkPath;
    if (walkPath.size() > sizeof kOrphans - 1) { // below a folder found among the orphans
        const auto it = w.shownPathOfWalkPath.find(walkPath);
        return it != w.shownPathOfWalkPath.end() ? it->second
                                                 : kLostFiles + walkPath.substr(sizeof kOrphans - 1);
    }
    const TSK_FS_META *meta = file->meta;
    if (meta && meta->name2 && meta->name2->par_inode != meta->addr) {
        const TSK_INUM_T parent = meta->name2->par_inode;
        if (parent == m_fs->root_inum)
            return "";
        // NTFS counts a record's sequence number up when it frees the record.
        const auto it = w.folderPathOfRecord.find(uint64_t(parent));
        const uint32_t seq = meta->name2->par_seq;
        if (it != w.folderPathOfRecord.end()
            && (it->second.seq == seq || (it->second.deleted && it->second.seq == seq + 1)))
            return it->second.path;
    }
    return kLostFiles;
}

// libtsk lists as orphans the deleted records that no name leads to. It learns which ones have a
// name from a walk of the whole tree, and does that walk again, with its own walker and none of
// the guards of this one, unless it is handed the list when the orphan folder is reached.
void Catalog::noteNamed(TSK_FS_FILE *file, const char *path)
{
    WalkState &w = *m_walkState;
    if (file->meta && (file->meta->flags & TSK_FS_META_FLAG_UNALLOC)
        && std::strncmp(path ? path : "", "$OrphanFiles", 12))
        if (tsk_list_add(&w.unallocNamed, file->meta->addr)) {
            tsk_list_free(w.unallocNamed); // out of memory: libtsk walks for itself
            w.unallocNamed = nullptr;
        }
    // No other thread can reach the volume while it is being opened, so the list's lock is not taken.
    if (file->name->meta_addr == TSK_FS_ORPHANDIR_INUM(m_fs.get()) && w.unallocNamed
        && !m_fs->list_inum_named)
        std::swap(m_fs->list_inum_named, w.unallocNamed);
    tsk_error_reset();
}

// On a damaged volume many folder entries can lead to one folder (on FAT: to one cluster, each
// entry being a record of its own). libtsk only refuses to descend into a folder that is already
// on the current path, so such a web is walked once per path through it: exponentially often.
// A folder is entered only when neither its record nor the first block of its content has been
// entered before; a live folder is held back only by live folders, so that a deleted folder
// whose clusters a live one reuses never hides the live one's content.
// The orphan search walks the tree again inside libtsk (FAT finds its folders' clusters that
// way), without this guard; the orphan folder is not entered when that walk would take more than
// a few times the paths this one took.
bool Catalog::enterFolderOnce(TSK_FS_FILE *file, const char *path)
{
    WalkState &w = *m_walkState;
    if (file->meta->addr == TSK_FS_ORPHANDIR_INUM(m_fs.get()))
        return !w.folderWeb(4 * m_entries.size() + 10000);
    const bool live =
        !(file->name->flags & TSK_FS_NAME_FLAG_UNALLOC) && !(file->meta->flags & TSK_FS_META_FLAG_UNALLOC);
    std::vector<uint64_t> keys{uint64_t(file->meta->addr) << 1}; // records even, blocks odd
    const TSK_FS_ATTR *attr = blockMapTooLong(file->meta) ? nullptr : tsk_fs_file_attr_get(file);
    if (attr && (attr->flags & TSK_FS_ATTR_NONRES)) {
        for (const TSK_FS_ATTR_RUN *run = attr->nrd.run; run; run = run->next)
            if (!(run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)) && run->len > 0) {
                keys.push_back(uint64_t(run->addr) << 1 | 1);
                break;
            }
    }
    tsk_error_reset();
    uint32_t node = uint32_t(w.edges.size());
    bool fresh = true;
    for (uint64_t k : keys)
        if (live ? w.enteredLive.count(k) : w.entered.count(k)) {
            fresh = false;
            node = w.entered.at(k);
        }
    if (fresh) {
        w.edges.emplace_back();
        for (uint64_t k : keys) {
            w.entered.emplace(k, node);
            if (live)
                w.enteredLive.insert(k);
        }
        w.nodeOfPath[std::string(path ? path : "") + file->name->name + "/"] = node;
    }
    const auto parent = w.nodeOfPath.find(path ? path : "");
    if (parent != w.nodeOfPath.end())
        w.edges[parent->second].push_back(node);
    return fresh;
}

bool WalkState::folderWeb(size_t budget) const
{
    // Depth first from the root as libtsk walks, never into a folder already on the path.
    std::vector<std::pair<uint32_t, size_t>> stack{{0, 0}};
    std::vector<bool> onPath(edges.size());
    onPath[0] = true;
    size_t visits = 1;
    while (!stack.empty()) {
        auto &[node, next] = stack.back();
        if (next == edges[node].size()) {
            onPath[node] = false;
            stack.pop_back();
            continue;
        }
        const uint32_t child = edges[node][next++];
        if (onPath[child])
            continue;
        if (++visits > budget)
            return true;
        onPath[child] = true;
        stack.emplace_back(child, 0);
    }
    return false;
}

// ext2/3 records map their content block by block, and libtsk reads the map out to the size the
// record claims, in time that grows faster than that size. A damaged record claiming gigabytes
// on a small volume would take minutes; no record without extents can hold more than the volume.
bool Catalog::blockMapTooLong(const TSK_FS_META *meta) const
{
    return TSK_FS_TYPE_ISEXT(m_fs->ftype) && meta->content_type == TSK_FS_META_CONTENT_TYPE_DEFAULT
           && meta->size > m_drive.size;
}

const TFoundFileRecord *Catalog::record(size_t index) const
{
    return index < m_entries.size() ? &m_entries[index].rec : nullptr;
}

const TFoundFileRecord *Catalog::findById(int64_t id) const
{
    if (id < 1 || size_t(id) > m_entries.size())
        return nullptr;
    return &m_entries[size_t(id) - 1].rec;
}

std::wstring Catalog::pathOf(const TFoundFileRecord &record) const
{
    if (record.Id > 0 && size_t(record.Id) <= m_entries.size()) {
        const Entry &e = m_entries[size_t(record.Id) - 1];
        return e.folder + e.name;
    }
    return L"/" + std::wstring(record.Name ? record.Name : L"");
}

void Catalog::buildAllocationMap()
{
    std::call_once(m_allocOnce, [this] { buildAllocationMapOnce(); });
}

void Catalog::buildAllocationMapOnce()
{
    if (!m_fs) {
        m_freeBytes = m_drive.size;
        return;
    }
    std::lock_guard lock(m_tskMutex);
    TskAllocationLimit limit(m_drive.size);
    const uint64_t blocks = uint64_t(m_fs->last_block) + 1;
    m_allocBits.assign((blocks + 63) / 64, 0);
    struct Ctx
    {
        std::vector<uint64_t> *bits;
    } ctx{&m_allocBits};
    auto cb = [](const TSK_FS_BLOCK *b, void *p) -> TSK_WALK_RET_ENUM {
        auto *bits = static_cast<Ctx *>(p)->bits;
        const uint64_t a = b->addr;
        if (a / 64 < bits->size())
            (*bits)[a / 64] |= 1ULL << (a % 64);
        return TSK_WALK_CONT;
    };
    tsk_fs_block_walk(
        m_fs.get(), m_fs->first_block, m_fs->last_block,
        TSK_FS_BLOCK_WALK_FLAG_ENUM(TSK_FS_BLOCK_WALK_FLAG_ALLOC | TSK_FS_BLOCK_WALK_FLAG_AONLY), cb, &ctx);
    tsk_error_reset();
    uint64_t allocated = 0;
    m_allocBefore.resize(m_allocBits.size() + 1);
    for (size_t i = 0; i < m_allocBits.size(); ++i) {
        m_allocBefore[i] = int64_t(allocated);
        allocated += uint64_t(__builtin_popcountll(m_allocBits[i]));
    }
    m_allocBefore[m_allocBits.size()] = int64_t(allocated);
    m_freeBytes = std::max<int64_t>(0, m_drive.size - int64_t(allocated) * m_blockBytes);
}

bool Catalog::allocated(int64_t pos) const
{
    if (m_allocBits.empty() || pos < 0)
        return false;
    const uint64_t block = uint64_t(pos / m_blockBytes);
    if (block / 64 >= m_allocBits.size())
        return false;
    return (m_allocBits[block / 64] >> (block % 64)) & 1;
}

int64_t Catalog::allocatedBytesFrom(int64_t pos) const
{
    if (m_allocBits.empty())
        return 0;
    const uint64_t block = uint64_t(std::max<int64_t>(0, pos) / m_blockBytes);
    const size_t word = size_t(block / 64);
    if (word >= m_allocBits.size())
        return 0;
    const uint64_t below = block % 64 ? m_allocBits[word] & ((1ULL << (block % 64)) - 1) : 0;
    const int64_t blocks = m_allocBefore.back() - m_allocBefore[word] - __builtin_popcountll(below);
    return std::min(blocks * m_blockBytes, std::max<int64_t>(0, m_drive.size - pos));
}

// A chunk of a file that libtsk could not read: retried as the policy says, then read block by
// block, the blocks that stay unreadable passed on as zeros.
ssize_t Catalog::readFileDamaged(TSK_FS_FILE *file, int64_t off, uint8_t *buf, size_t want,
                                 ReadPolicy *policy)
{
    for (int attempt = 0; attempt < policy->retries; ++attempt) {
        if (policy->pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(policy->pauseMs));
        tsk_error_reset();
        const ssize_t n =
            tsk_fs_file_read(file, off, reinterpret_cast<char *>(buf), want, TSK_FS_FILE_READ_FLAG_NONE);
        if (n > 0)
            return n;
    }
    int64_t lastBadEnd = -1;
    for (size_t done = 0; done < want;) {
        const size_t piece = size_t(
            std::min<int64_t>(m_blockBytes - (off + int64_t(done)) % m_blockBytes, int64_t(want - done)));
        tsk_error_reset();
        const ssize_t n = tsk_fs_file_read(file, off + int64_t(done), reinterpret_cast<char *>(buf + done),
                                           piece, TSK_FS_FILE_READ_FLAG_NONE);
        if (n <= 0) {
            std::memset(buf + done, 0, piece);
            policy->badBytes += int64_t(piece);
            if (policy->report && off + int64_t(done) != lastBadEnd)
                policy->report(EIO, policy->retries, drivePositionOf(file, off + int64_t(done)));
            lastBadEnd = off + int64_t(done + piece);
        }
        done += piece;
    }
    tsk_error_reset();
    return ssize_t(want);
}

// Where a byte of a file lies on the drive (-1 when its record does not say).
int64_t Catalog::drivePositionOf(TSK_FS_FILE *file, int64_t off) const
{
    const TSK_FS_ATTR *attr = tsk_fs_file_attr_get(file);
    tsk_error_reset();
    if (!attr || !(attr->flags & TSK_FS_ATTR_NONRES))
        return -1;
    const int64_t block = off / m_blockBytes;
    for (const TSK_FS_ATTR_RUN *run = attr->nrd.run; run; run = run->next)
        if (block >= int64_t(run->offset) && block < int64_t(run->offset + run->len))
            return (int64_t(run->addr) + block - int64_t(run->offset)) * m_blockBytes + off % m_blockBytes;
    return -1;
}

bool Catalog::readContent(int64_t id, const ContentSink &sink, const volatile int32_t *runFlag,
                          std::string *error, ReadPolicy *policy)
{
    if (id < 1 || size_t(id) > m_entries.size() || !m_fs) {
        if (error)
            *error = "No such file-system record.";
        return false;
    }
    const Entry &e = m_entries[size_t(id) - 1];
    if (e.rec.Flags & FOUND_FLAG_FOLDER) {
        if (error)
            *error = "The record is a folder.";
        return false;
    }
    if (e.rec.Flags & FOUND_FLAG_NO_CONTENT) {
        if (error)
            *error = "The file system kept neither the size nor the place of this deleted file's data; "
                     "only the cluster search can find its data.";
        return false;
    }
    buildAllocationMap();
    std::unique_lock lock(m_tskMutex);
    TskAllocationLimit limit(m_drive.size);
    TskFile file(tsk_fs_file_open_meta(m_fs.get(), nullptr, e.inode));
    if (!file || !file->meta) {
        if (error)
            *error = std::string("Cannot open the file record: ")
                     + (tsk_error_get() ? tsk_error_get() : "unknown error");
        tsk_error_reset();
        return false;
    }
    if (blockMapTooLong(file->meta)) {
        if (error)
            *error = "The file's block map claims " + std::to_string(file->meta->size)
                     + " bytes, more than the volume holds: the record is damaged.";
        return false;
    }
    const bool fat = TSK_FS_TYPE_ISFAT(m_fs->ftype) && m_fs->ftype != TSK_FS_TYPE_EXFAT;
    if (fat && (e.rec.Flags & FOUND_FLAG_DELETED) && e.nonResident && e.rec.Offset >= 0) {
        if (allocated(e.rec.Offset)) {
            if (error)
                *error =
                    "The deleted file's data has been overwritten: a live file holds its first cluster now.";
            return false;
        }
        if (e.rec.Size > m_clusterBytes)
            return readFatDeleted(e, sink, error, policy);
    }

    // A damaged record may claim any size; no file holds more data than its volume.
    const int64_t size = std::clamp<int64_t>(file->meta->size, 0, std::max<int64_t>(m_source.size(), 1));
    std::vector<uint8_t> buf(kChunk);
    for (int64_t off = 0; off < size;) {
        if (runFlag && *runFlag == 0) {
            if (error)
                *error = "Stopped.";
            return false;
        }
        const size_t want = size_t(std::min<int64_t>(kChunk, size - off));
        ssize_t n = tsk_fs_file_read(file.get(), off, reinterpret_cast<char *>(buf.data()), want,
                                     TSK_FS_FILE_READ_FLAG_NONE);
        if (n < 0 && policy)
            n = readFileDamaged(file.get(), off, buf.data(), want, policy);
        if (n <= 0) {
            if (error)
                *error = "Read failed at byte " + std::to_string(off)
                         + " of the file: " + (tsk_error_get() ? tsk_error_get() : "unreadable data");
            tsk_error_reset();
            return false;
        }
        if (!sink(buf.data(), size_t(n)))
            return false;
        off += n;
    }
    return true;
}

// A deleted FAT file keeps its first cluster and size, not its chain: FatChainJoin rebuilds it
// along the free clusters. When the pieces cannot be joined so that the file's structure holds,
// only the first piece is passed on (when its end is known) and the file is reported as
// incomplete: it is never mixed with another file's data.
bool Catalog::readFatDeleted(const Entry &e, const ContentSink &sink, std::string *error, ReadPolicy *policy)
{
    const int64_t size = std::min(e.rec.Size, m_source.size());
    FatChainJoin joiner(
        m_source, m_clusterBytes, [this](int64_t pos) { return allocated(pos); }, fatClaims(e));
    const FatChainJoin::Chain chain = joiner.join(e.rec.Offset, size);
    const int64_t available = std::min<int64_t>(size, int64_t(chain.clusters.size()) * m_clusterBytes);
    ClusterListSource src(m_source, chain.clusters, m_clusterBytes, available);
    std::vector<uint8_t> buf(kChunk);
    for (int64_t off = 0; off < available;) {
        const int64_t want = std::min<int64_t>(kChunk, available - off);
        const int64_t n =
            policy ? src.readRetrying(off, buf.data(), want, *policy) : src.read(off, buf.data(), want);
        if (n <= 0) {
            if (error)
                *error = "Read failed at byte " + std::to_string(off) + " of the file.";
            return false;
        }
        if (!sink(buf.data(), size_t(n)))
            return false;
        off += n;
    }
    if (!chain.whole && error)
        *error = "The deleted file lies in pieces that could not be joined so that its structure holds; "
                 + (available > 0
                        ? "only its first piece (" + std::to_string(available) + " of " + std::to_string(size)
                              + " bytes) was written."
                        : std::string("where its first piece ends is not known, so none of it was written."));
    return chain.whole;
}

// The first clusters of the other deleted files, with their sizes: where the pieces of a deleted
// file may have been interrupted.
std::map<int64_t, int64_t> Catalog::fatClaims(const Entry &self) const
{
    std::map<int64_t, int64_t> claims;
    for (const Entry &e : m_entries)
        if (&e != &self && (e.rec.Flags & FOUND_FLAG_DELETED) && e.nonResident && e.rec.Offset >= 0
            && e.rec.Offset != self.rec.Offset)
            claims[e.rec.Offset] = std::max(e.rec.Size, m_clusterBytes);
    return claims;
}

} // namespace engine
