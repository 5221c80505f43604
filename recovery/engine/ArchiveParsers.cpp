// Archives of the DOS era and object files: each is a chain of headers with the packed data
// between them, so the end is where the chain ends.
#include "recovery/engine/FormatParsers.h"

#include <cstring>
#include <zlib.h>

namespace engine::parse {

namespace {

// Finds where an archive, object file or library ends by reading its headers from offset 0 through
// a Reader, and returns that end as the size or kInvalid when the structure does not hold. Most
// parsers step from header to header, adding the header length and packed length to the offset,
// with a cap on the rounds so that damaged data cannot keep them going; omfLibrarySize computes
// the end from its first record instead. The two name helpers reject control characters, and a
// failed byte read, being negative, fails the same test.
bool nameChars(Reader &r, int64_t off, int64_t len)
{
    for (int64_t i = 0; i < len; ++i) {
        const int c = r.u8(off + i);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// Length of a NUL-terminated name at off (at most max bytes), or -1.
int64_t cString(Reader &r, int64_t off, int max)
{
    for (int i = 0; i < max; ++i) {
        const int c = r.u8(off + i);
        if (c == 0)
            return i;
        if (c < 0x20 && c != 0xFF && c != '\t')
            return -1;
    }
    return -1;
}

} // namespace

int64_t arjSize(Reader &r)
{
    int64_t off = 0;
    for (int entry = 0; entry < 100000; ++entry) {
        uint32_t size;
        if (r.u8(off) != 0x60 || r.u8(off + 1) != 0xEA || !r.le16(off + 2, size))
            return kInvalid;
        // The four bytes are the marker and the zero size. An end header with no main header
        // before it is no archive.
        if (size == 0)
            return entry > 0 ? off + 4 : kInvalid; // the end header
        // The lower bound also guarantees that the packed size at bytes 12 to 15 exists.
        if (size < 30 || size > 2600)
            return kInvalid;
        std::vector<uint8_t> basic(size);
        uint32_t crc;
        if (!r.get(off + 4, basic.data(), size) || !r.le32(off + 4 + size, crc)
            || uint32_t(crc32(crc32(0, nullptr, 0), basic.data(), uInt(size))) != crc)
            return kInvalid;
        // Skips marker, size, basic header and its CRC: from offset 0 with a size of 46 this is
        // 54, and an empty extended header ends at 56.
        int64_t p = off + 4 + size + 4;
        for (int ext = 0; ext < 16; ++ext) { // extended headers, each with its CRC
            uint32_t extSize;
            if (!r.le16(p, extSize))
                return kInvalid;
            p += 2;
            if (extSize == 0)
                break;
            p += extSize + 4;
        }
        if (entry > 0) { // file headers carry their packed data
            const uint32_t packed = uint32_t(basic[12]) | uint32_t(basic[13]) << 8 | uint32_t(basic[14]) << 16
                                    | uint32_t(basic[15]) << 24;
            // The first header describes the archive and has no data after it. A later header
            // ending at 156 with 1000 packed bytes puts the next one at 1156.
            p += packed;
        }
        off = p;
    }
    return kInvalid;
}

int64_t lzhSize(Reader &r)
{
    int64_t off = 0;
    for (int entry = 0; entry < 100000; ++entry) {
        const int first = r.u8(off);
        // The zero mark belongs to the file, so it adds one byte. Data that ends right after an
        // entry is accepted without a mark.
        if (first == 0 || (first < 0 && entry > 0))
            return entry > 0 ? off + (first == 0 ? 1 : 0) : kInvalid; // the end mark
        uint8_t method[5];
        uint32_t packed;
        // After at least one entry, bytes that are no header simply end the archive there.
        if (!r.get(off + 2, method, 5) || method[0] != '-' || method[1] != 'l' || method[4] != '-'
            || !r.le32(off + 7, packed))
            return entry > 0 ? off : kInvalid;
        const int level = r.u8(off + 20);
        int64_t header;
        if (level == 0 || level == 1) {
            // The first byte leaves out two bytes of the header: 32 means 34 bytes, which leaves
            // room for a name of up to 12 from offset 22.
            header = 2 + first;
            const int nameLen = r.u8(off + 21);
            if (nameLen < 0 || 22 + nameLen > header || !nameChars(r, off + 22, nameLen))
                return kInvalid;
        } else if (level == 2) {
            uint32_t total;
            if (!r.le16(off, total) || total < 26)
                return kInvalid;
            header = total;
        } else {
            return kInvalid;
        }
        off += header + packed; // level 1 counts its extended headers in the packed size
    }
    return kInvalid;
}

int64_t haSize(Reader &r)
{
    uint32_t count;
    if (!r.le16(2, count) || count == 0 || count > 65000)
        return kInvalid;
    int64_t off = 4;
    for (uint32_t i = 0; i < count; ++i) {
        const int type = r.u8(off);
        uint32_t packed, original;
        if (type < 0 || !((type & 0x0F) <= 2 || (type & 0x0F) == 14) || (type >> 4) > 2
            || !r.le32(off + 1, packed) || !r.le32(off + 5, original))
            return kInvalid;
        if ((type & 0x0F) == 0 && packed != original)
            return kInvalid; // stored files keep their size
        // With no end mark, the count alone decides the end. An entry at 4 with an empty path, a
        // five-letter name, 2 machine bytes and 100 packed bytes ends at 28 + 1 + 2 + 100 = 131.
        int64_t p = off + 17;
        const int64_t path = cString(r, p, 1024);
        if (path < 0)
            return kInvalid;
        p += path + 1;
        const int64_t name = cString(r, p, 256);
        if (name <= 0 && (type & 0x0F) != 14)
            return kInvalid;
        p += name + 1;
        const int machine = r.u8(p);
        if (machine < 0)
            return kInvalid;
        off = p + 1 + machine + packed;
    }
    return off;
}

int64_t aceSize(Reader &r)
{
    // Holds the end of the last block that fits completely, so a broken or cut-off block later on
    // does not discard the ones before it.
    int64_t off = 0, end = kInvalid;
    for (int block = 0; block < 100000; ++block) {
        uint32_t size, flags;
        const int type = r.u8(off + 4);
        if (!r.le16(off + 2, size) || !r.le16(off + 5, flags) || size < 3 || type < 0 || type > 5)
            break;
        if (block == 0 && (type != 0 || !r.equals(off + 7, "**ACE**")))
            return kInvalid;
        // The size leaves out the first four bytes of the block, so 49 means 53 bytes before any
        // packed data.
        int64_t total = 4 + int64_t(size);
        if (flags & 1) { // the block carries packed data
            uint32_t add;
            if (!r.le32(off + 7, add))
                break;
            total += add;
        }
        if (off + total > r.limit())
            break;
        off += total;
        end = off;
    }
    return end;
}

int64_t omfObjectSize(Reader &r)
{
    int64_t off = 0;
    for (int rec = 0; rec < 1000000; ++rec) {
        const int type = r.u8(off);
        uint32_t len;
        if (type < 0x6E || type > 0xF1 || !r.le16(off + 1, len) || len == 0)
            return kInvalid;
        if (rec == 0) { // the module header names the module
            const int nameLen = r.u8(off + 3);
            // The length covers the name's length byte, the name and one closing byte: a
            // five-letter name needs 7, and the next record starts at 10.
            if ((type != 0x80 && type != 0x82) || nameLen < 1 || uint32_t(nameLen) + 2 != len
                || !nameChars(r, off + 4, nameLen))
                return kInvalid;
        }
        off += 3 + len;
        if (type == 0x8A || type == 0x8B)
            return off; // the module end
    }
    return kInvalid;
}

int64_t omfLibrarySize(Reader &r)
{
    uint32_t recLen, dictOff, dictBlocks;
    if (!r.le16(1, recLen) || !r.le32(3, dictOff) || !r.le16(7, dictBlocks))
        return kInvalid;
    const uint32_t page = recLen + 3;
    // The page size must be a power of two, which has no bit in common with its predecessor: a
    // record length of 13 gives 16, and 16 & 15 is 0.
    if (page < 16 || page > 32768 || (page & (page - 1)) || dictOff < page || dictBlocks == 0)
        return kInvalid;
    const int first = r.u8(page);
    if (first != 0x80 && first != 0x82)
        return kInvalid; // the first module starts on the second page
    if (r.u8(dictOff - 0) < 0)
        return kInvalid;
    // The dictionary comes last, in blocks of 512 bytes: at 8192 with 3 blocks the library ends at
    // 9728.
    return int64_t(dictOff) + int64_t(dictBlocks) * 512;
}

} // namespace engine::parse
