// Mail folders, databases, drawings, e-books and word processor files: where their headers or
// page structure tell the end of the file.
#include "recovery/engine/FormatParsers.h"

#include <algorithm>

namespace engine::parse {

constexpr int64_t kSector = 512;

int64_t dbxSize(Reader &r)
{
    // The header (0x24BC bytes) records at 0x7C where the last allocated block of the file ends.
    uint32_t end;
    if (!r.le32(0x7C, end) || end < 0x24BC)
        return kInvalid;
    return int64_t(end) <= r.limit() ? int64_t(end) : kInvalid;
}

int64_t mdbSize(Reader &r)
{
    // Version 3 databases use 2 KB pages, later ones 4 KB. Every page after the first begins with
    // its type (1 data, 2 table definition, 3 and 4 index, 5 usage map) and a 1, or is unused.
    const int version = r.u8(0x14);
    if (version < 0)
        return kInvalid;
    const int64_t page = version == 0 ? 2048 : 4096;
    constexpr int64_t kBound = int64_t(2) << 30; // the format's own limit
    const int64_t limit = std::min(r.limit(), kBound);
    int64_t end = page, lastUsed = page;
    uint8_t head[2];
    // A long run of unused pages is the empty space after the file, not a part of it.
    constexpr int64_t kUnusedRun = 64;
    for (; end + page <= limit && end - lastUsed < kUnusedRun * page; end += page) {
        if (!r.get(end, head, 2))
            break;
        if (head[0] >= 1 && head[0] <= 5 && head[1] == 1) {
            lastUsed = end + page;
            continue;
        }
        if (head[0] != 0 || head[1] != 0)
            break;
        // An unused page is all zeros; anything else is not a page of this file.
        uint8_t buf[kSector];
        bool empty = true;
        for (int64_t k = 0; k < page && empty; k += kSector)
            empty = r.get(end + k, buf, kSector)
                    && std::all_of(buf, buf + kSector, [](uint8_t b) { return b == 0; });
        if (!empty)
            break;
    }
    return lastUsed > page || end > page ? lastUsed : kInvalid;
}

int64_t crwSize(Reader &r)
{
    // The heap that follows the header ends with the offset (from the heap's start) of its own
    // record table: a count, ten bytes per record, then that offset. The file ends there.
    uint32_t headerLen;
    if (!r.le32(2, headerLen) || headerLen < 14 || headerLen > 4096)
        return kInvalid;
    constexpr int64_t kBound = 64 << 20;
    const int64_t limit = std::min(r.limit(), kBound);
    for (int64_t table = headerLen; table + 6 <= limit; table += 2) {
        int64_t got = 0;
        const uint8_t *p = r.span(table, 2, &got);
        if (!p || got < 2)
            return kInvalid;
        const uint32_t count = p[0] | p[1] << 8;
        if (count == 0 || count > 256)
            continue;
        const int64_t end = table + 2 + 10 * int64_t(count) + 4;
        uint32_t self;
        if (end > limit || !r.le32(end - 4, self) || int64_t(self) + headerLen != table)
            continue;
        // Each record's data lies inside the heap, before the table.
        bool sound = true;
        for (uint32_t i = 0; i < count && sound; ++i) {
            uint32_t type, size, offset;
            const int64_t rec = table + 2 + 10 * int64_t(i);
            sound = r.le16(rec, type) && r.le32(rec + 2, size) && r.le32(rec + 6, offset);
            if (sound && (type & 0xC000) == 0) // data kept in the heap, not in the record itself
                sound = int64_t(offset) + size <= int64_t(self);
        }
        if (sound)
            return end;
    }
    return kInvalid;
}

int64_t leSize(Reader &r, int64_t header)
{
    // Linear executables: the pages follow each other from the data-pages offset (counted from
    // the file's start); the last one may be short (LE) and the non-resident names and the debug
    // information may follow them.
    uint32_t pages, pageSize, lastPage, dataPages, nonResOff, nonResLen, debugOff, debugLen;
    if (!r.le32(header + 0x14, pages) || !r.le32(header + 0x28, pageSize) || !r.le32(header + 0x2C, lastPage)
        || !r.le32(header + 0x80, dataPages) || !r.le32(header + 0x88, nonResOff)
        || !r.le32(header + 0x8C, nonResLen) || !r.le32(header + 0x98, debugOff)
        || !r.le32(header + 0x9C, debugLen))
        return kInvalid;
    if (pageSize == 0 || pageSize > (1 << 16) || pages > (1 << 20) || dataPages < header)
        return kInvalid;
    int64_t end = dataPages;
    if (r.u8(header + 1) == 'X') {
        // The field is a shift for the page offsets; each page's place and length are in the
        // page table (offset, 16-bit length, flags).
        uint32_t pageTable;
        if (lastPage > 15 || !r.le32(header + 0x48, pageTable))
            return kInvalid;
        for (uint32_t i = 0; i < pages; ++i) {
            uint32_t off, len;
            const int64_t at = header + int64_t(pageTable) + 8 * int64_t(i);
            if (!r.le32(at, off) || !r.le16(at + 4, len))
                return kInvalid;
            if (len)
                end = std::max<int64_t>(end, int64_t(dataPages) + (int64_t(off) << lastPage) + len);
        }
    } else if (pages) {
        end += (int64_t(pages) - 1) * pageSize + std::min<uint32_t>(lastPage, pageSize);
    }
    if (nonResOff && nonResLen)
        end = std::max<int64_t>(end, int64_t(nonResOff) + nonResLen);
    if (debugOff && debugLen)
        end = std::max<int64_t>(end, int64_t(debugOff) + debugLen);
    return end <= r.limit() ? end : kInvalid;
}

int64_t wpcSize(Reader &r)
{
    // Version 6 and later keep the file's length at 0x14; older ones only where the document
    // area starts.
    uint32_t docStart, size;
    const int major = r.u8(10);
    if (!r.le32(4, docStart) || docStart < 16 || major < 0 || int64_t(docStart) > r.limit())
        return kInvalid;
    if (major == 2 && r.le32(0x14, size) && size >= docStart && int64_t(size) <= r.limit())
        return size;
    return kUnknown;
}

} // namespace engine::parse
