// The memory byte source and the parsers of pictures, containers, archives, executables, sound,
// video and documents that the signature table (SignatureTable.cpp) calls.
#include "recovery/engine/FormatParsers.h"

#include "recovery/engine/undelete.h"

#include <algorithm>
#include <bzlib.h>
#include <cstring>
#include <set>
#include <string>
#include <zlib.h>

namespace engine {

// Returns the number of bytes copied, which can be less than asked: with 100 bytes held, 20 bytes
// from position 90 yield 10. A caller must go by the result, since the rest of its buffer is left
// untouched.
int64_t MemorySource::read(int64_t pos, void *buffer, int64_t len)
{
    // Rejecting these cases first keeps m_size - pos above zero below, so the length turned into a
    // size_t cannot be negative.
    if (pos < 0 || pos >= m_size || len <= 0)
        return 0;
    len = std::min(len, m_size - pos);
    std::memcpy(buffer, m_data + pos, size_t(len));
    return len;
}

namespace parse {

// Needs four readable bytes and no terminator. riffSize and ttfSize use it to reject tags that
// cannot be real before they follow the lengths stored beside them.
bool printable4(const uint8_t *p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

// --- Pictures ---------------------------------------------------------------------------------

int64_t jpegSize(Reader &r)
{
    // The two-byte start marker is skipped, not checked. From here off stands on a marker's 0xFF
    // at the top of each pass, and both the segment step and the scan loop must leave it so.
    int64_t off = 2;
    bool frame = false, scan = false;
    for (int guard = 0; guard < 100000; ++guard) {
        if (r.u8(off) != 0xFF)
            return kInvalid;
        int m = r.u8(off + 1);
        // Any number of 0xFF bytes may precede the marker code. Moving off along with them keeps
        // the code at off + 1, so FF FF D9 is read as the end marker.
        while (m == 0xFF) { // fill bytes
            ++off;
            m = r.u8(off + 1);
        }
        if (m < 0)
            return kInvalid;
        off += 2;
        // The end marker counts only after a frame header and a scan. Since off has already passed
        // the marker, it is the file's length.
        if (m == 0xD9)
            return frame && scan ? off : kInvalid;
        // These markers stand alone and carry no length field; reading one would take the next
        // marker for a length.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (m < 0xC0 || m == 0xD8)
            return kInvalid; // not a marker: data that merely follows a damaged picture
        uint32_t len;
        // The length counts its own two bytes, so 2 is the smallest legal value, and adding it to
        // off lands on the next marker.
        if (!r.be16(off, len) || len < 2)
            return kInvalid;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions).
        if ((m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC)
            frame = true;
        off += len;
        if (m != 0xDA)
            continue;
        // A scan cannot be decoded without the frame header that describes its components, so one
        // that comes first rejects the file.
        if (!frame)
            return kInvalid;
        scan = true;
        // Entropy-coded data: runs to the next marker that is neither stuffing nor a restart.
        for (;;) {
            int64_t got = 0;
            const uint8_t *p = r.span(off, 1 << 20, &got);
            if (!p)
                return kInvalid;
            const void *ff = std::memchr(p, 0xFF, size_t(got));
            // No 0xFF in this stretch means no marker can start in it, so the whole stretch is
            // skipped at once.
            if (!ff) {
                off += got;
                continue;
            }
            off += static_cast<const uint8_t *>(ff) - p;
            // Read through the reader and not from p, because the 0xFF may be the last byte of the
            // span.
            const int next = r.u8(off + 1);
            if (next < 0)
                return kInvalid;
            if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
                // A stuffed zero or a restart marker is skipped whole. Of two 0xFF bytes only the
                // first is skipped, since the second may itself begin the marker.
                off += next == 0xFF ? 1 : 2;
                continue;
            }
            // off now stands on the 0xFF of a real marker, where the outer loop takes over. A
            // progressive picture comes back here for each further scan.
            break;
        }
    }
    return kInvalid;
}

// Checksum of len bytes at off, fed piece by piece as the reader hands them out. A stretch that
// cannot be read gives 0.
uint32_t crcOf(Reader &r, int64_t off, int64_t len)
{
    uLong crc = crc32(0, nullptr, 0);
    while (len > 0) {
        int64_t got = 0;
        const uint8_t *p = r.span(off, len, &got);
        if (!p)
            return 0;
        crc = crc32(crc, p, uInt(got));
        off += got;
        len -= got;
    }
    return uint32_t(crc);
}

int64_t pngSize(Reader &r)
{
    // Chunks start after the 8-byte signature. Each is a length, a type, the data and a checksum.
    int64_t off = 8;
    bool first = true;
    for (int guard = 0; guard < 1000000; ++guard) {
        uint32_t len;
        uint8_t type[4];
        // The length is kept to 31 bits, the format's own maximum, before it is used to step
        // forward.
        if (!r.be32(off, len) || !r.get(off + 4, type, 4) || len > 0x7fffffff)
            return kInvalid;
        // Chunk types are ASCII letters. This is what stops the walk when a stored length leads
        // into foreign data.
        for (uint8_t c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return kInvalid;
        // Only the first chunk has its checksum verified; later ones are followed by length alone.
        // The sum covers type and data: for IHDR that is 17 bytes from offset 12, with the stored
        // value at offset 29.
        if (first) {
            uint32_t crc;
            if (std::memcmp(type, "IHDR", 4) || len != 13 || !r.be32(off + 8 + len, crc)
                || crcOf(r, off + 4, len + 4) != crc)
                return kInvalid;
            first = false;
        }
        // The 12 bytes are length, type and checksum, which the stored length leaves out. IHDR
        // thus takes 25 bytes, and the second chunk starts at 33.
        off += 12 + int64_t(len);
        if (!std::memcmp(type, "IEND", 4))
            return off <= r.limit() ? off : kInvalid;
    }
    return kInvalid;
}

// Follows length-prefixed blocks up to the empty one and returns the offset after it. With 03 a b
// c 00 at offset 20, the steps go to 24 and then 25. Failure comes back as a negative offset,
// which gifSize tests after each call.
int64_t gifSubBlocks(Reader &r, int64_t off)
{
    for (int guard = 0; guard < 50000000; ++guard) {
        const int n = r.u8(off);
        if (n < 0)
            return kInvalid;
        off += 1 + n;
        if (n == 0)
            return off;
    }
    return kInvalid;
}

int64_t gifSize(Reader &r)
{
    const int flags = r.u8(10);
    if (flags < 0)
        return kInvalid;
    // Six bytes of signature and seven of screen description come before the optional global
    // colour table.
    int64_t off = 13;
    // The low three bits give the table size as 2 << n entries of three bytes. With n = 7 that is
    // 256 entries or 768 bytes, so the blocks start at 781.
    if (flags & 0x80)
        off += 3 * (int64_t(2) << (flags & 7));
    bool image = false;
    for (int guard = 0; guard < 1000000; ++guard) {
        const int b = r.u8(off);
        // The trailer byte ends the file only when an image was seen, so a bare header followed by
        // 0x3B is refused.
        if (b == 0x3B)
            return image ? off + 1 : kInvalid;
        // The label after 0x21 is not interpreted, because extensions of every kind store their
        // data as sub-blocks.
        if (b == 0x21) {
            if (r.u8(off + 1) < 0)
                return kInvalid;
            off = gifSubBlocks(r, off + 2);
        } else if (b == 0x2C) {
            // The image descriptor is ten bytes with its 0x2C, and the last holds the flags for a
            // local colour table, sized like the global one.
            const int f = r.u8(off + 9);
            if (f < 0)
                return kInvalid;
            off += 10;
            if (f & 0x80)
                off += 3 * (int64_t(2) << (f & 7));
            // The byte before the image data is the LZW code size. Checking its range catches a
            // walk that has gone astray before more sub-blocks are followed.
            const int codeSize = r.u8(off);
            if (codeSize < 1 || codeSize > 12)
                return kInvalid;
            off = gifSubBlocks(r, off + 1);
            image = true;
        } else {
            return kInvalid;
        }
        // Catches the negative result of gifSubBlocks from either branch, before it can be used as
        // an offset.
        if (off < 0)
            return kInvalid;
    }
    return kInvalid;
}

int64_t bmpSize(Reader &r)
{
    uint32_t size, reserved, dataOff, dib, planes, bpp, compression;
    uint32_t w, h;
    if (!r.le32(2, size) || !r.le32(6, reserved) || !r.le32(10, dataOff) || !r.le32(14, dib))
        return kInvalid;
    // The header size selects the layout of the fields after it, so an unknown size leaves nothing
    // to read.
    if (reserved != 0
        || !(dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124))
        return kInvalid;
    // The 12-byte header stores width and height in 16 bits and has no compression field, so its
    // pixels count as uncompressed.
    if (dib == 12) {
        if (!r.le16(18, w) || !r.le16(20, h) || !r.le16(22, planes) || !r.le16(24, bpp))
            return kInvalid;
        compression = 0;
    } else {
        if (!r.le32(18, w) || !r.le32(22, h) || !r.le16(26, planes) || !r.le16(28, bpp)
            || !r.le32(30, compression))
            return kInvalid;
    }
    // A negative height marks rows stored from the top down; the size calculation needs only its
    // magnitude.
    const int32_t height = int32_t(h);
    if (planes != 1 || w == 0 || w > 100000 || height == 0 || std::abs(height) > 100000)
        return kInvalid;
    if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) || compression > 6)
        return kInvalid;
    if (dataOff < 14 + dib || dataOff > size || size < 26)
        return kInvalid;
    // The pixel size follows from the geometry only for plain and bit-field pixels. For the other
    // compression values the size field decides alone.
    if (compression == 0 || compression == 3) {
        // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, and (240 + 31) / 32
        // gives 8 words or 32 bytes.
        const int64_t row = ((int64_t(w) * bpp + 31) / 32) * 4;
        const int64_t pixels = row * std::abs(height);
        // A size too small for the pixels rejects the file. Up to 4096 bytes beyond them are
        // accepted as part of it.
        if (int64_t(size) < int64_t(dataOff) + pixels)
            return kInvalid;
        if (int64_t(size) > int64_t(dataOff) + pixels + 4096)
            return int64_t(dataOff) + pixels; // a wrong size field: trust the geometry
    }
    return size;
}

int64_t icoSize(Reader &r)
{
    uint32_t count;
    if (!r.le16(4, count) || count == 0 || count > 256)
        return kInvalid;
    // The directory is the least the file can hold; each image found below may push the end
    // further out.
    int64_t end = 6 + 16 * int64_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t e = 6 + 16 * int64_t(i);
        uint32_t planes, bpp, size, off;
        if (r.u8(e + 3) != 0 || !r.le16(e + 4, planes) || !r.le16(e + 6, bpp) || !r.le32(e + 8, size)
            || !r.le32(e + 12, off))
            return kInvalid;
        // An image must lie after the directory and hold at least 40 bytes, the size of the bitmap
        // header tested for below.
        if (planes > 1 || bpp > 32 || size < 40 || off < 6 + 16 * count || size > (64u << 20))
            return kInvalid;
        uint8_t sig[4];
        if (!r.get(off, sig, 4))
            return kInvalid;
        // An image is either a whole PNG or a bitmap that starts with its 40-byte header size.
        // Testing it at the stored offset shows whether the directory matches the data.
        if (!(std::memcmp(sig, "\x89PNG", 4) == 0
              || (sig[0] == 40 && sig[1] == 0 && sig[2] == 0 && sig[3] == 0)))
            return kInvalid;
        // Images may be stored in any order, so the furthest end wins and not the last entry's.
        end = std::max<int64_t>(end, int64_t(off) + size);
    }
    return end;
}

int64_t wmfSize(Reader &r)
{
    // Placeable header (22 bytes), then the metafile header; its size is in 16-bit words.
    uint32_t type, hsize, version, words;
    if (!r.le16(22, type) || !r.le16(24, hsize) || !r.le16(26, version) || !r.le32(28, words))
        return kInvalid;
    if ((type != 1 && type != 2) || hsize != 9 || (version != 0x300 && version != 0x100) || words < 12)
        return kInvalid;
    // The word count leaves out the placeable header: 100 words give 22 + 200 = 222 bytes.
    const int64_t size = 22 + int64_t(words) * 2;
    uint32_t lastSize, lastFunc;
    // The last record must be the end record, three words long with function 0. Finding it in the
    // final six bytes confirms the size taken from the header.
    if (!r.le32(size - 6, lastSize) || !r.le16(size - 2, lastFunc) || lastSize != 3 || lastFunc != 0)
        return kInvalid;
    return size;
}

int64_t psdSize(Reader &r)
{
    // Version 2 is the large document form. It differs here in two places: the 64-bit length of
    // the layer section and the wider row counts.
    uint32_t version, channels, h, w, depth, mode;
    if (!r.be16(4, version) || (version != 1 && version != 2) || !r.be16(12, channels) || !r.be32(14, h)
        || !r.be32(18, w) || !r.be16(22, depth) || !r.be16(24, mode))
        return kInvalid;
    if (channels < 1 || channels > 56 || h == 0 || w == 0 || h > 300000 || w > 300000
        || !(depth == 1 || depth == 8 || depth == 16 || depth == 32) || mode > 9)
        return kInvalid;
    int64_t off = 26;
    uint32_t len;
    // Colour mode data and image resources, each preceded by a 32-bit length, are skipped unread.
    for (int section = 0; section < 2; ++section) {
        if (!r.be32(off, len))
            return kInvalid;
        off += 4 + len;
    }
    if (version == 1) {
        if (!r.be32(off, len))
            return kInvalid;
        off += 4 + len;
    } else {
        uint64_t l64;
        if (!r.be64(off, l64) || l64 > uint64_t(kMaxFile))
            return kInvalid;
        off += 8 + int64_t(l64);
    }
    uint32_t compression;
    if (!r.be16(off, compression))
        return kInvalid;
    off += 2;
    // The merged picture is stored channel by channel, so there are height times channels rows.
    const int64_t rows = int64_t(h) * channels;
    // Raw rows are rounded up to whole bytes: 10 pixels at depth 1 take (10 + 7) / 8 = 2 bytes.
    if (compression == 0)
        return off + rows * ((int64_t(w) * depth + 7) / 8);
    // Run-length rows vary in size. A table with the byte count of every row comes first, so the
    // end is the table plus the sum of its entries.
    if (compression == 1) {
        int64_t data = 0;
        const int entry = version == 1 ? 2 : 4;
        for (int64_t i = 0; i < rows; ++i) {
            uint32_t n;
            if (entry == 2 ? !r.be16(off + i * 2, n) : !r.be32(off + i * 4, n))
                return kInvalid;
            data += n;
        }
        return off + rows * entry + data;
    }
    // With another compression the data's length is not stored up to this point, so the file is
    // accepted without an end.
    return kUnknown;
}

// --- TIFF and camera raw ----------------------------------------------------------------------

struct TiffResult
{
    // The furthest byte that a directory, a value or a block of picture data reaches; it only ever
    // grows.
    int64_t end = 0;
    std::string make;
};

// Follows a chain of directories from ifd and raises res.end to the furthest extent found. depth
// counts both nesting and steps along the chain, and a chain that reaches six stops with success.
// budget is shared by the whole recursion, so directories that point at each other still come to
// an end.
bool tiffWalk(Reader &r, bool le, int64_t ifd, TiffResult &res, int depth, int &budget)
{
    auto u16 = [&](int64_t o, uint32_t &v) { return le ? r.le16(o, v) : r.be16(o, v); };
    auto u32 = [&](int64_t o, uint32_t &v) { return le ? r.le32(o, v) : r.be32(o, v); };
    // Bytes per value, indexed by the field type; 0 marks types that are not accepted. The table
    // has 19 entries, so the test for types above 18 must come before the lookup.
    static const int typeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    std::set<int64_t> seen;
    while (ifd > 0 && depth < 6 && budget-- > 0) {
        // A directory met twice in one chain is a loop and fails it. The set is local to a call;
        // loops through sub-directories are bounded by depth and budget.
        if (!seen.insert(ifd).second)
            return false;
        uint32_t n;
        if (!u16(ifd, n) || n == 0 || n > 1000)
            return false;
        // A directory is a two-byte count, 12 bytes per entry and a four-byte pointer to the next
        // one.
        res.end = std::max<int64_t>(res.end, ifd + 2 + 12 * int64_t(n) + 4);
        int64_t stripOffAt = -1, stripCntAt = -1, count = 0;
        uint32_t stripOffType = 0, stripCntType = 0;
        int64_t tileOffAt = -1, tileCntAt = -1;
        uint32_t tileOffType = 0, tileCntType = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t e = ifd + 2 + 12 * int64_t(i);
            uint32_t tag, type, cnt, value;
            if (!u16(e, tag) || !u16(e + 2, type) || !u32(e + 4, cnt) || !u32(e + 8, value))
                return false;
            if (type == 0 || type > 18 || typeSize[type] == 0)
                return false;
            const int64_t bytes = int64_t(cnt) * typeSize[type];
            if (bytes > kMaxFile)
                return false;
            // Values of up to four bytes sit in the entry itself; larger ones lie at the offset it
            // holds. Two 16-bit values are 4 bytes and stay at e + 8, while three are 6 bytes and
            // lie at value.
            const int64_t dataAt = bytes > 4 ? int64_t(value) : e + 8;
            if (bytes > 4)
                res.end = std::max<int64_t>(res.end, int64_t(value) + bytes);
            if (tag == 271 && type == 2 && res.make.empty()) {
                char buf[32] = {};
                // At most 31 bytes go into the zeroed 32-byte buffer, so the text stays terminated
                // even when the file's own terminator is absent.
                r.get(dataAt, buf, std::min<int64_t>(bytes, 31));
                res.make = buf;
            }
            auto itemAt = [&](int64_t base, uint32_t t, int64_t k, uint32_t &v) {
                return t == 3 ? u16(base + 2 * k, v) : u32(base + 4 * k, v);
            };
            // Offsets and byte counts come in separate entries, so their places are only noted
            // here and paired once the whole directory has been read.
            if (tag == 273) {
                stripOffAt = dataAt;
                stripOffType = type;
                count = cnt;
            }
            if (tag == 279) {
                stripCntAt = dataAt;
                stripCntType = type;
            }
            if (tag == 324) {
                tileOffAt = dataAt;
                tileOffType = type;
                count = cnt;
            }
            if (tag == 325) {
                tileCntAt = dataAt;
                tileCntType = type;
            }
            if (tag == 513) { // JPEG interchange format: offset; 514 is its length
                // The length is looked up by a second pass over the directory, so the order of the
                // two entries does not matter.
                for (uint32_t j = 0; j < n; ++j) {
                    uint32_t t2, ty2, c2, v2;
                    const int64_t e2 = ifd + 2 + 12 * int64_t(j);
                    if (u16(e2, t2) && t2 == 514 && u16(e2 + 2, ty2) && u32(e2 + 4, c2) && u32(e2 + 8, v2))
                        res.end = std::max<int64_t>(res.end, int64_t(value) + v2);
                }
            }
            // Sub-directories, camera data and location data hang off these tags. Their results
            // merge into res, but their return value is ignored, so a damaged one does not reject
            // the file. At most 16 are followed per tag.
            if ((tag == 330 || tag == 34665 || tag == 34853) && (type == 4 || type == 13)) {
                for (int64_t k = 0; k < std::min<int64_t>(cnt, 16); ++k) {
                    uint32_t sub;
                    if (itemAt(dataAt, 4, k, sub) && sub > 8)
                        tiffWalk(r, le, sub, res, depth + 1, budget);
                }
            }
            (void)itemAt;
        }
        // Raises the end over each pair of offset and byte count. Type 3 arrays hold 16-bit items
        // and the others are read as 32-bit; pairs that cannot be read are passed over.
        auto extent = [&](int64_t offAt, uint32_t ot, int64_t cntAt, uint32_t ct) {
            if (offAt < 0 || cntAt < 0 || count <= 0 || count > 1000000)
                return;
            for (int64_t k = 0; k < count; ++k) {
                uint32_t o, c;
                const bool ok1 = ot == 3 ? u16(offAt + 2 * k, o) : u32(offAt + 4 * k, o);
                const bool ok2 = ct == 3 ? u16(cntAt + 2 * k, c) : u32(cntAt + 4 * k, c);
                if (ok1 && ok2)
                    res.end = std::max<int64_t>(res.end, int64_t(o) + c);
            }
        };
        extent(stripOffAt, stripOffType, stripCntAt, stripCntType);
        extent(tileOffAt, tileOffType, tileCntAt, tileCntType);
        // The pointer after the entries leads to the next directory, and 0 ends the chain and the
        // loop.
        uint32_t next;
        if (!u32(ifd + 2 + 12 * int64_t(n), next))
            return false;
        ifd = next;
        ++depth;
    }
    return true;
}

int64_t tiffSize(Reader &r, bool le, std::string *make)
{
    uint32_t first;
    // The header takes eight bytes, so no directory can start before that.
    if (!(le ? r.le32(4, first) : r.be32(4, first)) || first < 8)
        return kInvalid;
    TiffResult res;
    int budget = 200;
    if (!tiffWalk(r, le, first, res, 0, budget) || res.end <= 8)
        return kInvalid;
    if (make)
        *make = res.make;
    // An extent beyond the reader's limit means that some offset is wrong or data is gone, so the
    // file is refused and not cut short.
    return res.end <= r.limit() ? res.end : kInvalid;
}

// --- Containers -------------------------------------------------------------------------------

int64_t riffSize(Reader &r, bool bigEndian)
{
    uint32_t size;
    uint8_t form[4], chunk[4];
    if (!(bigEndian ? r.be32(4, size) : r.le32(4, size)) || !r.get(8, form, 4) || !printable4(form))
        return kInvalid;
    // The form name and one chunk header already need 12 bytes.
    if (size < 12)
        return kInvalid;
    // The first chunk must look like one.
    uint32_t csize;
    if (!r.get(12, chunk, 4) || !printable4(chunk) || !(bigEndian ? r.be32(16, csize) : r.le32(16, csize))
        || csize > size)
        return kInvalid;
    // The size field leaves out the tag and itself: a stored 36 makes a file of 44 bytes.
    return int64_t(size) + 8;
}

bool mp4Atom(const uint8_t *t)
{
    for (int i = 0; i < 4; ++i)
        if (!((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= '0' && t[i] <= '9')
              || t[i] == ' ' || t[i] == 0xA9))
            return false;
    return true;
}

int64_t mp4Size(Reader &r, uint16_t &sig)
{
    int64_t off = 0;
    bool moov = false, mdat = false, ftyp = false;
    // Set before the walk because older QuickTime files have no ftyp atom to name their kind.
    sig = SIG_MOV;
    for (int guard = 0; guard < 10000; ++guard) {
        uint32_t size32;
        uint8_t type[4];
        // Bytes that are no atom header end the walk without failing it, since they may simply
        // follow the file. Whether enough was found is decided after the loop.
        if (!r.be32(off, size32) || !r.get(off + 4, type, 4) || !mp4Atom(type))
            break;
        int64_t size = size32;
        // Size 1 means that a 64-bit size follows the type. It counts its own 16-byte header, so a
        // smaller value would be nonsense.
        if (size32 == 1) {
            uint64_t s64;
            if (!r.be64(off + 8, s64) || s64 < 16 || s64 > uint64_t(kMaxFile) * 4)
                break;
            size = int64_t(s64);
        } else if (size32 == 0) {
            return (moov || ftyp) ? kUnknown : kInvalid; // runs to the end of the file
        } else if (size32 < 8) {
            break;
        }
        // The brand matters only in the very first atom, and one that is neither QuickTime nor
        // 3GPP counts as MP4.
        if (off == 0 && !std::memcmp(type, "ftyp", 4)) {
            ftyp = true;
            uint8_t brand[4];
            if (!r.get(8, brand, 4))
                return kInvalid;
            if (!std::memcmp(brand, "qt  ", 4))
                sig = SIG_MOV;
            else if (!std::memcmp(brand, "3gp", 3) || !std::memcmp(brand, "3g2", 3))
                sig = SIG_3GP;
            else
                sig = SIG_MP4;
        }
        if (!std::memcmp(type, "moov", 4))
            moov = true;
        if (!std::memcmp(type, "mdat", 4))
            mdat = true;
        if (off + size > r.limit())
            return kInvalid;
        off += size;
    }
    // The moov atom describes the tracks, and media data without it cannot be played, so it is
    // required.
    if (!moov || off <= 8)
        return kInvalid;
    (void)mdat;
    return off;
}

int64_t ole2Size(Reader &r, uint16_t &sig)
{
    uint32_t shift, fatCount, dirStart, difatStart, difatCount, minor, major;
    if (!r.le16(24, minor) || !r.le16(26, major) || !r.le16(30, shift) || !r.le32(44, fatCount)
        || !r.le32(48, dirStart) || !r.le32(68, difatStart) || !r.le32(72, difatCount))
        return kInvalid;
    // Version 3 goes with 512-byte sectors and version 4 with 4096-byte ones. Holding the pair
    // together and capping the table count bounds the memory reserved below.
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || fatCount == 0 || fatCount > 100000)
        return kInvalid;
    const int64_t sector = int64_t(1) << shift;
    const int64_t perFat = sector / 4;
    // FAT sector numbers: 109 in the header, the rest in the DIFAT chain.
    std::vector<uint32_t> fatSectors;
    for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
        uint32_t s;
        if (!r.le32(76 + 4 * i, s))
            return kInvalid;
        fatSectors.push_back(s);
    }
    uint32_t d = difatStart;
    // Each further sector of the list ends with the number of the next, which leaves 127 table
    // numbers in a 512-byte sector. Numbers from 0xFFFFFFFA up are markers, not sectors.
    for (uint32_t k = 0; k < difatCount && fatSectors.size() < fatCount && d < 0xFFFFFFFA; ++k) {
        // The header takes the place of one sector, so sector n starts at (n + 1) * sector: sector
        // 0 at 512 when sectors are 512 bytes.
        const int64_t base = (int64_t(d) + 1) * sector;
        for (int64_t i = 0; i < perFat - 1 && fatSectors.size() < fatCount; ++i) {
            uint32_t s;
            if (!r.le32(base + 4 * i, s))
                return kInvalid;
            fatSectors.push_back(s);
        }
        if (!r.le32(base + 4 * (perFat - 1), d))
            return kInvalid;
    }
    if (fatSectors.size() < fatCount)
        return kInvalid;
    // Index of the last table entry that is not free. The table covers the whole file, so this is
    // the last sector in use and fixes the file's end.
    int64_t last = -1;
    std::vector<uint32_t> fat;
    fat.reserve(size_t(fatCount * perFat));
    for (uint32_t s : fatSectors) {
        if (s >= 0xFFFFFFFA)
            return kInvalid;
        const int64_t base = (int64_t(s) + 1) * sector;
        std::vector<uint8_t> buf(static_cast<size_t>(sector));
        if (!r.get(base, buf.data(), sector))
            return kInvalid;
        for (int64_t i = 0; i < perFat; ++i) {
            const uint32_t v = uint32_t(buf[4 * i]) | uint32_t(buf[4 * i + 1]) << 8
                               | uint32_t(buf[4 * i + 2]) << 16 | uint32_t(buf[4 * i + 3]) << 24;
            fat.push_back(v);
            if (v != 0xFFFFFFFF)
                last = int64_t(fat.size()) - 1;
        }
    }
    if (last < 0 || dirStart >= fat.size())
        return kInvalid;
    // Stream names in the directory decide the application.
    sig = 0;
    bool anyName = false;
    uint32_t ds = dirStart;
    // The directory follows its own chain through the table just loaded. The end marker is larger
    // than any index and stops the loop, and 64 hops bound a chain that loops.
    for (int hops = 0; hops < 64 && ds < fat.size(); ++hops) {
        const int64_t base = (int64_t(ds) + 1) * sector;
        for (int64_t e = 0; e < sector / 128; ++e) {
            uint8_t entry[128];
            if (!r.get(base + e * 128, entry, 128))
                return kInvalid;
            // The name's length is in bytes and includes the two-byte terminator; entries outside
            // 2 to 64 are unused or damaged and are skipped.
            uint32_t nameLen = entry[64] | entry[65] << 8;
            if (nameLen < 2 || nameLen > 64)
                continue;
            std::string name;
            // Takes the low byte of each 16-bit character and leaves out the terminator: a length
            // of 10 gives the four letters of "Book".
            for (uint32_t k = 0; k + 2 < nameLen; k += 2)
                name += char(entry[k] < 0x80 ? entry[k] : '?');
            anyName = true;
            // The first name that is recognised decides; later entries only confirm that the
            // directory is readable.
            if (sig)
                continue;
            if (name == "WordDocument")
                sig = SIG_DOC;
            else if (name == "Workbook" || name == "Book")
                sig = SIG_XLS;
            else if (name == "PowerPoint Document")
                sig = SIG_PPT;
            else if (name == "VisioDocument")
                sig = SIG_VSD;
            else if (name == "Quill")
                sig = SIG_PUB;
            else if (name == "MatOST")
                sig = SIG_WPS;
            else if (name.rfind("Props", 0) == 0 && name.size() <= 7)
                sig = SIG_MPP;
            else if (name == "Scene")
                sig = SIG_MAX;
            else if (name.rfind("Page ", 0) == 0 || name.rfind("Symbol ", 0) == 0)
                sig = SIG_FLA;
            else if (name == "__properties_version1.0")
                sig = 0;
        }
        ds = fat[ds];
    }
    if (!anyName)
        return kInvalid;
    // A sound directory without a telling name is still a compound file, so it gets a default kind
    // and is not refused.
    if (!sig)
        sig = SIG_DOC;
    // Sectors 0 to last plus the header make last + 2 sectors: with last = 9 and 512-byte sectors
    // the file is 5632 bytes.
    return (last + 2) * sector;
}

int64_t zipSize(Reader &r, uint16_t &sig)
{
    // The first entry decides JAR against ZIP.
    uint32_t nameLen;
    sig = SIG_ZIP;
    if (!r.le16(26, nameLen) || nameLen == 0 || nameLen > 1024)
        return kInvalid;
    // The first entry's name starts right after the 30-byte local header.
    if (r.equals(30, "META-INF/"))
        sig = SIG_JAR;
    // The end record is the one whose central directory ends where it begins.
    int64_t from = 30;
    for (int guard = 0; guard < 100000; ++guard) {
        const int64_t at = r.find(from, "PK\x05\x06", 4, std::min(r.limit(), kMaxFile));
        if (at < 0)
            return kInvalid;
        uint32_t cdSize, cdOffset, commentLen;
        // An end record is 22 bytes plus its comment. Those inside the archive, such as that of a
        // stored ZIP, count offsets from their own start and so fail the position test below.
        if (r.le32(at + 12, cdSize) && r.le32(at + 16, cdOffset) && r.le16(at + 20, commentLen)) {
            if (cdOffset == 0xFFFFFFFF || cdSize == 0xFFFFFFFF) {
                // Zip64: the locator before the end record points at the zip64 end record.
                uint64_t z64;
                uint64_t zSize, zOff;
                // The locator takes the 20 bytes before the end record and holds the zip64
                // record's position. That record must in turn lie exactly where its central
                // directory ends.
                if (r.equals(at - 20, "PK\x06\x07") && r.le64(at - 12, z64)
                    && r.equals(int64_t(z64), "PK\x06\x06") && r.le64(int64_t(z64) + 40, zSize)
                    && r.le64(int64_t(z64) + 48, zOff) && zOff + zSize == z64)
                    return at + 22 + commentLen;
            } else if (int64_t(cdOffset) + cdSize == at
                       && r.equals(cdOffset, cdSize ? "PK\x01\x02" : "PK\x05\x06")) {
                return at + 22 + commentLen;
            }
        }
        // Moving on by a single byte lets the search find a record that overlaps a false match.
        from = at + 1;
    }
    return kInvalid;
}

int64_t gzipSize(Reader &r)
{
    int64_t off = 0;
    // End of the last member that was fully verified. Breaking out of the loop returns it, so
    // foreign bytes after a good member do not spoil the result.
    int64_t end = kInvalid;
    for (int member = 0; member < 1000; ++member) {
        uint8_t h[10];
        // Method 8 is deflate, and the top three flag bits are reserved and must be clear.
        if (!r.get(off, h, 10) || h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & 0xE0))
            break;
        int64_t p = off + 10;
        const int flags = h[3];
        if (flags & 4) {
            uint32_t xlen;
            if (!r.le16(p, xlen))
                break;
            p += 2 + xlen;
        }
        // The name (8) comes before the comment (16). Both end with a zero byte, and either is
        // given up after 4096 bytes.
        for (int bit : {8, 16})
            if (flags & bit) {
                int64_t got = 0;
                bool found = false;
                for (int k = 0; k < 4096 && !found; ++k) {
                    const int c = r.u8(p++);
                    if (c < 0)
                        return end;
                    found = c == 0;
                }
                (void)got;
                if (!found)
                    return end;
            }
        // The header's optional two-byte checksum is skipped, not compared.
        if (flags & 2)
            p += 2;
        z_stream zs{};
        // Negative window bits ask zlib for raw deflate data, because the gzip header has been
        // read here by hand.
        if (inflateInit2(&zs, -15) != Z_OK)
            return end;
        std::vector<uint8_t> out(1 << 16);
        uLong crc = crc32(0, nullptr, 0);
        int ret = Z_OK;
        int64_t in = p;
        uint64_t produced = 0;
        while (ret == Z_OK) {
            int64_t got = 0;
            const uint8_t *src = r.span(in, 1 << 20, &got);
            if (!src) {
                ret = Z_DATA_ERROR;
                break;
            }
            zs.next_in = const_cast<Bytef *>(src);
            zs.avail_in = uInt(got);
            while (zs.avail_in > 0 && ret == Z_OK) {
                zs.next_out = out.data();
                zs.avail_out = uInt(out.size());
                ret = inflate(&zs, Z_NO_FLUSH);
                const size_t n = out.size() - zs.avail_out;
                crc = crc32(crc, out.data(), uInt(n));
                produced += n;
                // A lack of progress with output space left is treated as damage. With the output
                // buffer full it only means that a fresh buffer is needed.
                if (ret == Z_BUF_ERROR && zs.avail_out != 0)
                    ret = Z_DATA_ERROR;
                if (ret == Z_BUF_ERROR)
                    ret = Z_OK;
            }
            in += got - zs.avail_in;
        }
        inflateEnd(&zs);
        if (ret != Z_STREAM_END)
            break;
        // Input that zlib did not use has been given back, so in stands right after the compressed
        // data. The trailer holds the checksum and the length modulo 2^32, and both must match
        // what was unpacked.
        uint32_t storedCrc, isize;
        if (!r.le32(in, storedCrc) || !r.le32(in + 4, isize) || storedCrc != uint32_t(crc)
            || isize != uint32_t(produced))
            break;
        off = in + 8;
        end = off;
    }
    return end;
}

int64_t bzip2Size(Reader &r)
{
    bz_stream bs{};
    if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK)
        return kInvalid;
    // The unpacked bytes are thrown away; decompression serves only to find the end of the stream.
    std::vector<char> out(1 << 16);
    int64_t in = 0;
    int ret = BZ_OK;
    while (ret == BZ_OK) {
        int64_t got = 0;
        const uint8_t *src = r.span(in, 1 << 20, &got);
        // When the data runs out, ret is still BZ_OK and not BZ_STREAM_END, so a cut-off stream
        // comes out as invalid.
        if (!src)
            break;
        bs.next_in = const_cast<char *>(reinterpret_cast<const char *>(src));
        bs.avail_in = unsigned(got);
        while (bs.avail_in > 0 && ret == BZ_OK) {
            bs.next_out = out.data();
            bs.avail_out = unsigned(out.size());
            ret = BZ2_bzDecompress(&bs);
        }
        in += got - bs.avail_in;
    }
    BZ2_bzDecompressEnd(&bs);
    // The library checks the stream's checksums itself. in excludes the unused input, so it is the
    // exact length of the first stream.
    return ret == BZ_STREAM_END ? in : kInvalid;
}

uint32_t crc32Of(const uint8_t *p, size_t n) { return uint32_t(crc32(crc32(0, nullptr, 0), p, uInt(n))); }

int64_t sevenZipSize(Reader &r)
{
    uint8_t h[32];
    if (!r.get(0, h, 32))
        return kInvalid;
    uint32_t crc = uint32_t(h[8]) | uint32_t(h[9]) << 8 | uint32_t(h[10]) << 16 | uint32_t(h[11]) << 24;
    // The checksum covers the 20 bytes that locate the closing header, so the two numbers read
    // below have been verified.
    if (crc32Of(h + 12, 20) != crc)
        return kInvalid;
    uint64_t nextOff = 0, nextSize = 0;
    r.le64(12, nextOff);
    r.le64(20, nextSize);
    if (nextOff > uint64_t(kMaxFile) || nextSize > uint64_t(1) << 30)
        return kInvalid;
    // The offset counts from the end of this 32-byte header: an offset of 1000 and a size of 50
    // end the file at 1082.
    return 32 + int64_t(nextOff) + int64_t(nextSize);
}

// Reads a number in groups of seven bits, lowest first, with the high bit saying that more follow:
// 96 01 is 22 + 128 = 150. off moves past the bytes read. Fails at the end of the data or after
// ten bytes without a last one.
bool vint(Reader &r, int64_t &off, uint64_t &v)
{
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const int b = r.u8(off++);
        if (b < 0)
            return false;
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

int64_t rarSize(Reader &r)
{
    // The byte after the common six tells the versions apart: the older signature is 7 bytes long
    // and the newer one 8.
    if (r.u8(6) == 0) { // RAR 4
        int64_t off = 7;
        for (int guard = 0; guard < 1000000; ++guard) {
            uint32_t flags, size;
            const int type = r.u8(off + 2);
            // A block starts with a two-byte checksum, the type, flags and its header size, seven
            // bytes at least. An unknown type ends the attempt, so an archive is accepted only by
            // way of its end block.
            if (type < 0x72 || type > 0x7B || !r.le16(off + 3, flags) || !r.le16(off + 5, size) || size < 7)
                return kInvalid;
            int64_t total = size;
            // This flag says that data follows the header, with its length right after the seven
            // common bytes.
            if (flags & 0x8000) {
                uint32_t add;
                if (!r.le32(off + 7, add))
                    return kInvalid;
                total += add;
                if (type == 0x74 && (flags & 0x100)) { // high 32 bits of the packed size
                    uint32_t high;
                    if (r.le32(off + 32, high))
                        total += int64_t(high) << 32;
                }
            }
            off += total;
            if (type == 0x7B)
                return off;
        }
        return kInvalid;
    }
    if (r.u8(6) == 1 && r.u8(7) == 0) { // RAR 5
        int64_t off = 8;
        for (int guard = 0; guard < 1000000; ++guard) {
            uint32_t crc;
            if (!r.le32(off, crc))
                return kInvalid;
            int64_t p = off + 4;
            uint64_t hsize, type, flags, extra = 0, data = 0;
            if (!vint(r, p, hsize) || hsize == 0 || hsize > (2 << 20))
                return kInvalid;
            const int64_t bodyStart = p;
            // The checksum covers the size field as well as the header it measures, so the buffer
            // starts right after the checksum and includes both.
            std::vector<uint8_t> hb(size_t(hsize) + size_t(p - off - 4));
            if (!r.get(off + 4, hb.data(), int64_t(hb.size())) || crc32Of(hb.data(), hb.size()) != crc)
                return kInvalid;
            if (!vint(r, p, type) || !vint(r, p, flags))
                return kInvalid;
            // The size of the extra area is read only to reach the data size after it. The header
            // size already includes that area, so it is not added to the offset.
            if (flags & 1 && !vint(r, p, extra))
                return kInvalid;
            if (flags & 2 && !vint(r, p, data))
                return kInvalid;
            // Header sizes count from the end of the size field, which is why bodyStart was kept
            // before p moved on.
            off = bodyStart + int64_t(hsize) + int64_t(data);
            if (type == 5)
                return off;
        }
    }
    return kInvalid;
}

// Skips leading spaces and stops at the first byte that is no octal digit: " 644" gives 6 * 64 + 4
// * 8 + 4 = 420. A field without digits gives 0.
int64_t octal(const uint8_t *p, int n)
{
    int64_t v = 0;
    int i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i)
        v = v * 8 + (p[i] - '0');
    return v;
}

// Adds up the 512 header bytes with the checksum field itself counted as eight spaces, as the
// writer does before it fills in the field. An empty name is refused.
bool tarHeaderOk(const uint8_t *h)
{
    int64_t sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : h[i];
    return sum == octal(h + 148, 8) && h[0] != 0;
}

int64_t tarSize(Reader &r)
{
    int64_t off = 0;
    uint8_t h[512];
    for (int guard = 0; guard < 10000000; ++guard) {
        if (!r.get(off, h, 512))
            return kInvalid;
        // An all-zero block can only end an archive, so one at offset 0 means there is none.
        if (std::all_of(h, h + 512, [](uint8_t c) { return c == 0; })) {
            if (off == 0)
                return kInvalid;
            off += 1024; // two zero blocks end the archive
            // Writers pad to a 10240-byte record.
            const int64_t record = (off + 10239) / 10240 * 10240;
            bool zeros = true;
            // The padding is claimed only when it is readable and zero up to the record's end. An
            // archive that ends at 3072 becomes 10240 bytes with such padding and stays 3072
            // without.
            for (int64_t p = off; p < record && zeros; p += 512)
                zeros = r.get(p, h, 512) && std::all_of(h, h + 512, [](uint8_t c) { return c == 0; });
            return zeros ? record : off;
        }
        if (!tarHeaderOk(h))
            return kInvalid;
        const int64_t size = octal(h + 124, 12);
        // Contents fill whole blocks: 1000 bytes take 1024, and with the header the next entry
        // lies 1536 bytes on.
        off += 512 + (size + 511) / 512 * 512;
    }
    return kInvalid;
}

int64_t arSize(Reader &r)
{
    int64_t off = 8;
    for (int guard = 0; guard < 1000000; ++guard) {
        uint8_t h[60];
        // The format has no end mark, so the archive ends where no further member header can be
        // read. At least one member must have been found.
        if (!r.get(off, h, 60))
            return off > 8 ? off : kInvalid;
        if (h[58] != '`' || h[59] != '\n')
            return off > 8 ? off : kInvalid;
        int64_t size = 0;
        // The size is decimal text of up to ten digits padded with spaces, so the first other
        // character ends it.
        for (int i = 48; i < 58 && h[i] >= '0' && h[i] <= '9'; ++i)
            size = size * 10 + (h[i] - '0');
        // Members start at even offsets: 5 bytes of contents take 6, and the next header lies 66
        // bytes on.
        off += 60 + size + (size & 1);
    }
    return kInvalid;
}

int64_t cabSize(Reader &r)
{
    uint32_t size, reserved2, version;
    if (!r.le32(8, size) || !r.le32(12, reserved2) || !r.le16(24, version) || reserved2 != 0 || size < 36)
        return kInvalid;
    // The high byte is the major version, which has to be 1; the minor one is not tested.
    if ((version >> 8) != 1)
        return kInvalid;
    return size;
}

// --- Executables ------------------------------------------------------------------------------

int64_t elfSize(Reader &r, uint16_t &sig)
{
    const int cls = r.u8(4), data = r.u8(5), version = r.u8(6);
    if ((cls != 1 && cls != 2) || (data != 1 && data != 2) || version != 1)
        return kInvalid;
    const bool le = data == 1;
    // These helpers give 0 when the bytes cannot be read. For the file type below that is an
    // invalid value, so a cut-off header is refused.
    auto u16 = [&](int64_t o) {
        uint32_t v = 0;
        (le ? r.le16(o, v) : r.be16(o, v));
        return uint64_t(v);
    };
    auto u32 = [&](int64_t o) {
        uint32_t v = 0;
        (le ? r.le32(o, v) : r.be32(o, v));
        return uint64_t(v);
    };
    auto u64 = [&](int64_t o) {
        uint64_t v = 0;
        (le ? r.le64(o, v) : r.be64(o, v));
        return v;
    };
    const bool b64 = cls == 2;
    const uint64_t type = u16(16);
    if (type < 1 || type > 4)
        return kInvalid;
    // Type 1 is a relocatable object file; the other accepted types share one signature.
    sig = type == 1 ? SIG_ELF_O : SIG_ELF;
    const uint64_t phoff = b64 ? u64(32) : u32(28), shoff = b64 ? u64(40) : u32(32);
    const uint64_t phentsize = u16(b64 ? 54 : 42), phnum = u16(b64 ? 56 : 44);
    const uint64_t shentsize = u16(b64 ? 58 : 46), shnum = u16(b64 ? 60 : 48);
    // Entries smaller than the fields read from them would make the loops below read into the next
    // entry.
    if ((phnum && phentsize < (b64 ? 56u : 32u)) || (shnum && shentsize < (b64 ? 64u : 40u)))
        return kInvalid;
    uint64_t end = b64 ? 64 : 52;
    if (shnum) {
        // The first section header is the null one, all zeros: where it is not, the table is
        // not where the header says (a piece of the file is missing or foreign).
        uint8_t null[64];
        const size_t nullLen = b64 ? 64 : 40;
        if (!r.get(int64_t(shoff), null, int64_t(nullLen))
            || std::any_of(null, null + nullLen, [](uint8_t b) { return b != 0; }))
            return kInvalid;
        end = std::max(end, shoff + shnum * shentsize);
        for (uint64_t i = 0; i < shnum && i < 4096; ++i) {
            const int64_t e = int64_t(shoff + i * shentsize);
            const uint64_t stype = u32(e + 4);
            const uint64_t off = b64 ? u64(e + 24) : u32(e + 16);
            const uint64_t size = b64 ? u64(e + 32) : u32(e + 20);
            // Type 8 sections take memory but no room in the file, so counting their size would
            // put the end too far out.
            if (stype != 8 && stype != 0)
                end = std::max(end, off + size);
        }
    }
    // Segments are counted as well, because a program may have no section table at all.
    for (uint64_t i = 0; i < phnum && i < 4096; ++i) {
        const int64_t e = int64_t(phoff + i * phentsize);
        const uint64_t off = b64 ? u64(e + 8) : u32(e + 4);
        const uint64_t size = b64 ? u64(e + 32) : u32(e + 16);
        end = std::max(end, off + size);
    }
    if (end > uint64_t(r.limit()))
        return kInvalid;
    return int64_t(end);
}

// A 16-bit Windows program: its segments, their relocations, its resources and the table of
// names that are not resident end it.
int64_t neSize(Reader &r, int64_t ne)
{
    uint32_t segCount, nonResSize, segTable, rscTable, nonResOff, shift;
    if (!r.le16(ne + 0x1C, segCount) || !r.le16(ne + 0x20, nonResSize) || !r.le16(ne + 0x22, segTable)
        || !r.le16(ne + 0x24, rscTable) || !r.le32(ne + 0x2C, nonResOff) || !r.le16(ne + 0x32, shift))
        return kInvalid;
    if (shift > 16 || segCount > 1024)
        return kInvalid;
    // This offset counts from the start of the file, while the segment and resource tables below
    // are addressed from the NE header.
    int64_t end = int64_t(nonResOff) + nonResSize;
    for (uint32_t i = 0; i < segCount; ++i) {
        uint32_t sector, len, flags;
        const int64_t e = ne + segTable + 8 * int64_t(i);
        if (!r.le16(e, sector) || !r.le16(e + 2, len) || !r.le16(e + 4, flags))
            return kInvalid;
        if (sector == 0)
            continue; // no data in the file
        // A segment's position is stored in units of 1 << shift bytes, and a length of 0 stands
        // for 64 KiB. Sector 3 with shift 9 and length 0x200 ends at 0x600 + 0x200 = 0x800.
        int64_t segEnd = (int64_t(sector) << shift) + (len ? len : 0x10000);
        if (flags & 0x100) { // relocations follow the segment's data
            uint32_t relocs;
            if (!r.le16(segEnd, relocs))
                return kInvalid;
            // A two-byte count and eight bytes for each relocation.
            segEnd += 2 + 8 * int64_t(relocs);
        }
        end = std::max(end, segEnd);
    }
    if (rscTable != 0) {
        // The resource table opens with a shift of its own, which need not equal that of the
        // segments.
        uint32_t rscShift;
        int64_t t = ne + rscTable;
        if (!r.le16(t, rscShift) || rscShift > 16)
            return kInvalid;
        t += 2;
        for (int types = 0; types < 256; ++types) {
            uint32_t type, count;
            if (!r.le16(t, type))
                return kInvalid;
            if (type == 0)
                break;
            if (!r.le16(t + 2, count) || count > 4096)
                return kInvalid;
            for (uint32_t k = 0; k < count; ++k) {
                uint32_t off, len;
                if (!r.le16(t + 8 + 12 * int64_t(k), off) || !r.le16(t + 10 + 12 * int64_t(k), len))
                    return kInvalid;
                // Offset and length are both in shifted units, so they are added before the shift.
                end = std::max(end, (int64_t(off) + len) << rscShift);
            }
            // Each type has an eight-byte head and 12 bytes per resource; a type of 0 ended the
            // list above.
            t += 8 + 12 * int64_t(count);
        }
    }
    return end <= r.limit() ? end : kInvalid;
}

int64_t mzSize(Reader &r, uint16_t &sig)
{
    uint32_t lastBytes, pages, relocs, headerParas, lfanew;
    if (!r.le16(2, lastBytes) || !r.le16(4, pages) || !r.le16(6, relocs) || !r.le16(8, headerParas))
        return kInvalid;
    if (lastBytes > 511 || pages == 0 || headerParas < 2 || int64_t(headerParas) * 16 > int64_t(pages) * 512)
        return kInvalid;
    // The page count includes a partly filled last page: 3 pages with 100 bytes in the last are 2
    // * 512 + 100 = 1124 bytes. With 0 the last page is full.
    const int64_t dosSize = (int64_t(pages) - (lastBytes ? 1 : 0)) * 512 + lastBytes;
    sig = SIG_EXE_DOS;
    // An offset that is out of range, or that leads to no known magic, leaves the file a plain DOS
    // program.
    if (r.le32(0x3C, lfanew) && lfanew >= 0x40 && lfanew < 0x10000) {
        uint8_t magic[4];
        if (r.get(lfanew, magic, 4)) {
            if (!std::memcmp(magic, "PE\0\0", 4)) {
                sig = SIG_EXE_PE;
                uint32_t nsec, optSize, magicOpt;
                if (!r.le16(lfanew + 6, nsec) || !r.le16(lfanew + 20, optSize) || nsec == 0 || nsec > 96)
                    return kInvalid;
                const int64_t opt = lfanew + 24;
                if (!r.le16(opt, magicOpt) || (magicOpt != 0x10b && magicOpt != 0x20b))
                    return kInvalid;
                // The headers end with the section table, 40 bytes per section, which is the least
                // extent even when no section has data.
                int64_t end = opt + optSize + 40 * int64_t(nsec);
                for (uint32_t i = 0; i < nsec; ++i) {
                    uint32_t rawSize, rawPtr;
                    const int64_t s = opt + optSize + 40 * int64_t(i);
                    if (!r.le32(s + 16, rawSize) || !r.le32(s + 20, rawPtr))
                        return kInvalid;
                    if (rawSize)
                        end = std::max<int64_t>(end, int64_t(rawPtr) + rawSize);
                }
                // The certificate table lies after the sections and is addressed by file offset.
                const int64_t dirs = opt + (magicOpt == 0x20b ? 112 : 96);
                uint32_t nDirs, certOff, certSize;
                // The certificate table is the fifth directory entry, 32 bytes into the list, so
                // it exists only when more than four entries are declared.
                if (r.le32(opt + (magicOpt == 0x20b ? 108 : 92), nDirs) && nDirs > 4
                    && r.le32(dirs + 32, certOff) && r.le32(dirs + 36, certSize) && certOff && certSize)
                    end = std::max<int64_t>(end, int64_t(certOff) + certSize);
                return end <= r.limit() ? end : kInvalid;
            }
            if (!std::memcmp(magic, "NE", 2)) {
                sig = SIG_EXE_NE;
                return neSize(r, lfanew);
            }
            if (!std::memcmp(magic, "LE", 2) || !std::memcmp(magic, "LX", 2)) {
                sig = SIG_EXE_LE;
                return leSize(r, lfanew);
            }
        }
    }
    // A plain DOS program keeps its relocation table, four bytes per entry, inside the header. One
    // that does not fit there shows that this is no program.
    if (relocs > 0 && relocs < 16384) {
        uint32_t relocOff;
        if (!r.le16(0x18, relocOff) || relocOff < 0x1C
            || int64_t(relocOff) + 4 * int64_t(relocs) > int64_t(headerParas) * 16)
            return kInvalid;
    }
    return dosSize;
}

// --- Sound ------------------------------------------------------------------------------------

int mp3FrameLength(const uint8_t *h)
{
    // A frame starts with eleven set bits.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return -1;
    const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
    const int bitrateIdx = h[2] >> 4, rateIdx = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    // Reserved version, layer and rate values are refused, as are bitrate index 15 and index 0,
    // which leaves the bitrate open and so gives no frame length.
    if (version == 1 || layer == 0 || bitrateIdx == 0 || bitrateIdx == 15 || rateIdx == 3)
        return -1;
    // Indexed by the raw version bits: 0 is MPEG-2.5, 2 is MPEG-2 and 3 is MPEG-1. The reserved
    // row 1 holds zeros and is never used as a divisor, because that version was refused above.
    static const int rates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    static const int br[2][3][15] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                     {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    const bool v1 = version == 3;
    const int layerIdx = 3 - layer; // 0 = layer I
    const int bitrate = br[v1 ? 0 : 1][layerIdx][bitrateIdx] * 1000;
    const int rate = rates[version][rateIdx];
    if (layerIdx == 0)
        return (12 * bitrate / rate + padding) * 4;
    // Layer III of the lower-rate versions holds half as many samples per frame, hence half the
    // factor.
    if (layerIdx == 2 && !v1)
        return 72 * bitrate / rate + padding;
    // At 128 kbit/s and 44100 Hz this is 144 * 128000 / 44100 = 417 bytes, or 418 with padding.
    return 144 * bitrate / rate + padding;
}

int64_t mp3Size(Reader &r, bool id3)
{
    int64_t off = 0;
    if (id3) {
        uint8_t h[10];
        // The four size bytes carry seven bits each, so a set high bit shows that this is no tag.
        if (!r.get(0, h, 10) || h[3] > 4 || (h[6] | h[7] | h[8] | h[9]) & 0x80)
            return kInvalid;
        // Size bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the tag ends at 267. A footer, when
        // flagged, adds ten more bytes.
        off = 10 + (int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | h[9])
              + (h[5] & 0x10 ? 10 : 0);
        // Some writers pad the tag with zeros beyond its size.
        for (int k = 0; k < 65536 && r.u8(off) == 0; ++k)
            ++off;
    }
    int frames = 0;
    for (;; ++frames) {
        uint8_t h[4];
        if (!r.get(off, h, 4))
            break;
        const int len = mp3FrameLength(h);
        // Covers the -1 of a header that is no frame, and with it keeps off moving forward on
        // every pass.
        if (len <= 4)
            break;
        off += len;
    }
    // A tag at the front already speaks for the format, so two frames are enough. Without one, 16
    // frames in a row are asked for, since a frame header can turn up by chance.
    if (frames < (id3 ? 2 : 16))
        return kInvalid;
    if (r.equals(off, "TAG"))
        off += 128;
    // The last frame or the closing tag may be cut off by the limit.
    return std::min(off, r.limit());
}

int64_t oggSize(Reader &r)
{
    int64_t off = 0;
    // Serial numbers of the streams that have begun but not ended. Sound and video may be
    // interleaved as separate streams, so the first end flag need not be the file's end.
    std::set<uint32_t> open;
    int pages = 0;
    for (;; ++pages) {
        uint8_t h[27];
        if (!r.get(off, h, 27) || std::memcmp(h, "OggS", 4) || h[4] != 0)
            break;
        const uint32_t serial =
            uint32_t(h[14]) | uint32_t(h[15]) << 8 | uint32_t(h[16]) << 16 | uint32_t(h[17]) << 24;
        const int flags = h[5];
        if (flags & 2)
            open.insert(serial);
        uint8_t lace[255];
        if (!r.get(off + 27, lace, h[26]))
            break;
        int64_t body = 0;
        // The page's body is as long as its segment sizes together: 255 and 10 make 265 bytes.
        for (int i = 0; i < h[26]; ++i)
            body += lace[i];
        off += 27 + h[26] + body;
        if (flags & 4) {
            open.erase(serial);
            if (open.empty())
                return off;
        }
    }
    // No page closed the last stream. The pages found so far are accepted when there are at least
    // two.
    return pages >= 2 ? std::min(off, r.limit()) : kInvalid;
}

int64_t midiSize(Reader &r)
{
    uint32_t hlen, format, tracks;
    if (!r.be32(4, hlen) || hlen < 6 || !r.be16(8, format) || format > 2 || !r.be16(10, tracks)
        || tracks == 0)
        return kInvalid;
    // The header states its own length, normally 6, which puts the first track at 14.
    int64_t off = 8 + hlen;
    for (uint32_t t = 0; t < tracks; ++t) {
        uint32_t len;
        // Every declared track must be present, so a file with a missing or foreign piece in
        // between is refused.
        if (!r.equals(off, "MTrk") || !r.be32(off + 4, len))
            return kInvalid;
        off += 8 + len;
    }
    return off <= r.limit() ? off : kInvalid;
}

int64_t auSize(Reader &r)
{
    uint32_t dataOff, dataSize, encoding, rate, channels;
    if (!r.be32(4, dataOff) || !r.be32(8, dataSize) || !r.be32(12, encoding) || !r.be32(16, rate)
        || !r.be32(20, channels))
        return kInvalid;
    if (dataOff < 24 || dataOff > 65536 || encoding == 0 || encoding > 30 || rate == 0 || rate > 384000
        || channels == 0 || channels > 16)
        return kInvalid;
    // All ones in the size field means that the writer did not know the length, which gives a
    // valid file without an end.
    return dataSize == 0xFFFFFFFF ? kUnknown : int64_t(dataOff) + dataSize;
}

int64_t vocSize(Reader &r)
{
    uint32_t headerSize;
    if (!r.le16(20, headerSize) || headerSize < 26)
        return kInvalid;
    int64_t off = headerSize;
    for (int guard = 0; guard < 10000000; ++guard) {
        const int type = r.u8(off);
        if (type < 0 || type > 9)
            return kInvalid;
        // The terminator is a single byte without a length, so it has to be handled before the
        // length is read.
        if (type == 0)
            return off + 1;
        uint8_t l[3];
        if (!r.get(off + 1, l, 3))
            return kInvalid;
        // Four bytes of type and length, then as many bytes as the 24-bit little-endian length
        // says.
        off += 4 + (int64_t(l[0]) | int64_t(l[1]) << 8 | int64_t(l[2]) << 16);
    }
    return kInvalid;
}

const uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kAsfData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kAsfVideo[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                               0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

int64_t asfSize(Reader &r, uint16_t &sig)
{
    uint64_t headerSize;
    if (!r.le64(16, headerSize) || headerSize < 30 || headerSize > (64u << 20))
        return kInvalid;
    // The search stays inside the header object, so matching bytes in the media data cannot change
    // the kind.
    sig = r.find(30, kAsfVideo, 16, int64_t(headerSize)) >= 0 ? SIG_WM : SIG_WMA;
    int64_t off = int64_t(headerSize);
    uint8_t guid[16];
    uint64_t size;
    // The data object has to follow the header directly; its size counts from its own start.
    if (!r.get(off, guid, 16) || std::memcmp(guid, kAsfData, 16) || !r.le64(off + 16, size) || size < 50)
        return kInvalid;
    off += int64_t(size);
    // Only index objects may follow the data object.
    static const uint8_t kIndexes[4][16] = {
        {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11, 0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49,
         0xCB}, // simple
        {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49,
         0xBE}, // index
        {0xF8, 0x03, 0xB1, 0xFE, 0xAD, 0x12, 0x64, 0x4C, 0x84, 0x0F, 0x2A, 0x1D, 0x2F, 0x7A, 0xD4,
         0x8C}, // media object
        {0xD0, 0x3F, 0xB7, 0x3C, 0x4A, 0x0C, 0x03, 0x48, 0x95, 0x3D, 0xED, 0xF7, 0xB6, 0x22, 0x8F,
         0x0C}, // timecode
    };
    for (int k = 0; k < 16; ++k) {
        // A further object that is unreadable, too short or too long ends the walk without failing
        // it, and off keeps the end of the last good one.
        if (!r.get(off, guid, 16) || !r.le64(off + 16, size) || size < 24 || off + int64_t(size) > r.limit())
            break;
        if (std::none_of(std::begin(kIndexes), std::end(kIndexes),
                         [&](const uint8_t *g) { return !std::memcmp(g, guid, 16); }))
            break;
        off += int64_t(size);
    }
    return off <= r.limit() ? off : kInvalid;
}

int64_t rmSize(Reader &r)
{
    int64_t off = 0;
    bool data = false;
    for (int guard = 0; guard < 100000; ++guard) {
        uint8_t id[4];
        uint32_t size;
        // A chunk's size includes its id and the size field, so stepping by it lands on the next
        // chunk.
        if (!r.get(off, id, 4) || !r.be32(off + 4, size) || size < 10)
            break;
        static const char *const kChunks[] = {".RMF", "PROP", "MDPR", "CONT", "DATA", "INDX", "RMMD", "RJMD"};
        if (std::none_of(std::begin(kChunks), std::end(kChunks),
                         [&](const char *c) { return !std::memcmp(c, id, 4); }))
            break; // whatever follows the file
        if (!std::memcmp(id, "DATA", 4))
            data = true;
        off += size;
    }
    // A file without a DATA chunk holds only descriptions and is refused. The last chunk may run
    // past the limit and is cut there.
    return data && off > 18 ? std::min(off, r.limit()) : kInvalid;
}

int64_t mpegPsSize(Reader &r)
{
    int64_t off = 0;
    int packs = 0;
    for (int guard = 0; guard < 50000000; ++guard) {
        uint8_t h[4];
        // Every unit starts with 00 00 01; anything else ends the walk, and the pack count decides
        // below.
        if (!r.get(off, h, 4) || h[0] || h[1] || h[2] != 1)
            break;
        if (h[3] == 0xB9)
            return packs ? off + 4 : kInvalid;
        if (h[3] == 0xBA) {
            const int b = r.u8(off + 4);
            if (b < 0)
                break;
            // An MPEG-2 pack header is 14 bytes plus up to seven stuffing bytes, whose number is
            // in the low bits of its last byte. The MPEG-1 form is always 12 bytes.
            if ((b & 0xC0) == 0x40) { // MPEG-2
                const int stuffing = r.u8(off + 13);
                if (stuffing < 0)
                    break;
                off += 14 + (stuffing & 7);
            } else if ((b & 0xF0) == 0x20) {
                off += 12;
            } else {
                break;
            }
            ++packs;
        } else if (h[3] >= 0xBB) {
            uint32_t len;
            if (!r.be16(off + 4, len))
                break;
            // Six bytes of start code and length, then the packet itself.
            off += 6 + len;
        } else {
            break;
        }
    }
    // A stream without its end code is accepted up to the last whole step when it has two packs or
    // more.
    return packs >= 2 ? off : kInvalid;
}

// --- Documents --------------------------------------------------------------------------------

// The end of the last "%%EOF" of a PDF: incremental updates add sections after the first one.
int64_t pdfSize(Reader &r)
{
    int64_t from = 8, end = kInvalid;
    const int64_t limit = std::min(r.limit(), kMaxFile);
    for (int guard = 0; guard < 100000; ++guard) {
        const int64_t at = r.find(from, "%%EOF", 5, limit);
        if (at < 0)
            break;
        int64_t e = at + 5;
        // One line end after the mark, be it CR, LF or both, belongs to the file.
        if (r.u8(e) == '\r')
            ++e;
        if (r.u8(e) == '\n')
            ++e;
        end = e;
        // Another section follows only when the next bytes continue the file.
        int64_t p = e;
        int c;
        while ((c = r.u8(p)) == ' ' || c == '\r' || c == '\n' || c == '\t')
            ++p;
        const bool more =
            (c >= '0' && c <= '9') || r.equals(p, "xref") || r.equals(p, "%") || r.equals(p, "trailer");
        if (!more)
            break;
        from = e;
    }
    // A file with neither a cross-reference pointer nor an object before its end only contained
    // the marks by chance.
    if (end > 0 && r.find(0, "startxref", 9, end) < 0 && r.find(0, " obj", 4, end) < 0)
        return kInvalid;
    return end;
}

int64_t rtfSize(Reader &r)
{
    int depth = 0;
    int64_t off = 0;
    const int64_t limit = std::min<int64_t>(r.limit(), 512 << 20);
    while (off < limit) {
        int64_t got = 0;
        const uint8_t *p = r.span(off, limit - off, &got);
        if (!p)
            return kInvalid;
        for (int64_t i = 0; i < got; ++i) {
            const uint8_t c = p[i];
            if (c == '\\') {
                ++i; // the escaped character never opens or closes a group
                continue;
            }
            // RTF is text, so a zero byte shows that the data no longer belongs to the file.
            if (c == 0)
                return kInvalid;
            if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0) {
                // The file ends with the brace that closes the outermost group, plus one line end
                // if there is one.
                int64_t end = off + i + 1;
                if (r.u8(end) == '\r')
                    ++end;
                if (r.u8(end) == '\n')
                    ++end;
                return end;
            }
        }
        off += got;
    }
    return kInvalid;
}

// Text formats end at their closing tag, or at the first byte that cannot be text.
int64_t textEnd(Reader &r, int64_t from, const char *closing, bool caseless)
{
    const int64_t limit = std::min<int64_t>(r.limit(), 64 << 20);
    // Without a closing tag the result is the first offset that cannot be text. With one it is the
    // end of the last tag found before that point.
    const size_t cl = closing ? std::strlen(closing) : 0;
    int64_t off = from, lastClose = -1;
    while (off < limit) {
        int64_t got = 0;
        const uint8_t *p = r.span(off, limit - off, &got);
        if (!p)
            break;
        for (int64_t i = 0; i < got; ++i) {
            const uint8_t c = p[i];
            // Of the control characters only line feed, carriage return, tab and form feed count
            // as text.
            if (c == 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != 0x0C)) {
                const int64_t end = off + i;
                if (closing)
                    return lastClose > 0 ? lastClose : kInvalid;
                return end;
            }
            if (closing && (c == '>' || c == '\n')) {
                const int64_t at = off + i;
                if (c == '>' && at + 1 >= int64_t(cl)) {
                    char buf[32] = {};
                    // The tag is read back through the reader, because it may have begun in an
                    // earlier span. It has to end with '>' and be shorter than the 32-byte buffer.
                    if (cl < sizeof buf && r.get(at + 1 - int64_t(cl), buf, int64_t(cl))) {
                        bool eq = true;
                        // Only the file's bytes are lowered, so a caseless caller has to pass the
                        // tag in lower case.
                        for (size_t k = 0; k < cl && eq; ++k)
                            eq = (caseless ? char(std::tolower(buf[k])) : buf[k]) == closing[k];
                        if (eq) {
                            // The search goes on after a match, so a document with several closing
                            // tags is kept up to the last one.
                            lastClose = at + 1;
                            if (r.u8(lastClose) == '\r')
                                ++lastClose;
                            if (r.u8(lastClose) == '\n')
                                ++lastClose;
                        }
                    }
                }
            }
        }
        off += got;
    }
    return closing ? (lastClose > 0 ? lastClose : kInvalid) : off;
}

int64_t wriSize(Reader &r)
{
    uint32_t pnMac;
    if (!r.le16(96, pnMac) || pnMac < 2)
        return kInvalid;
    // The header field counts pages of 128 bytes: 10 pages make a file of 1280 bytes.
    return int64_t(pnMac) * 128;
}

int64_t hlpSize(Reader &r)
{
    uint32_t dirStart, firstFree, size;
    // The directory has to lie after the 16-byte header and inside the stated size.
    if (!r.le32(4, dirStart) || !r.le32(8, firstFree) || !r.le32(12, size) || dirStart < 16
        || dirStart >= size)
        return kInvalid;
    return size;
}

int64_t chmSize(Reader &r)
{
    uint32_t version, headerLen;
    uint64_t sec0Off, fileSize;
    if (!r.le32(4, version) || (version != 2 && version != 3) || !r.le32(8, headerLen)
        || !r.le64(0x38, sec0Off))
        return kInvalid;
    // The file's size is not in the main header but eight bytes into the section that sec0Off
    // points at.
    if (!r.le64(int64_t(sec0Off) + 8, fileSize) || fileSize < headerLen || fileSize > uint64_t(kMaxFile))
        return kInvalid;
    return int64_t(fileSize);
}

// Whether the big-endian words of a font table (zero-padded to a whole word) add up to sum.
bool tableSumIs(Reader &r, uint32_t off, uint32_t len, uint32_t sum)
{
    // Tested before the sum, so that a wild length is refused without reading through the data.
    if (int64_t(off) + len > r.limit())
        return false;
    uint32_t total = 0;
    uint8_t buf[4096];
    for (int64_t done = 0; done < len;) {
        const int64_t n = std::min<int64_t>(sizeof buf, len - done);
        if (!r.get(off + done, buf, n))
            return false;
        // The buffer holds a multiple of four bytes, so only the last piece can need padding: 10
        // bytes get two zeros and are summed as three words.
        std::memset(buf + n, 0, size_t((4 - n % 4) % 4));
        for (int64_t i = 0; i < n; i += 4)
            total +=
                uint32_t(buf[i]) << 24 | uint32_t(buf[i + 1]) << 16 | uint32_t(buf[i + 2]) << 8 | buf[i + 3];
        done += n;
    }
    // The sum wraps at 32 bits, as the stored one does.
    return total == sum;
}

int64_t ttfSize(Reader &r)
{
    uint32_t numTables;
    if (!r.be16(4, numTables) || numTables == 0 || numTables > 100)
        return kInvalid;
    int64_t end = 12 + 16 * int64_t(numTables);
    bool head = false;
    for (uint32_t i = 0; i < numTables; ++i) {
        uint8_t tag[4];
        uint32_t off, len;
        const int64_t e = 12 + 16 * int64_t(i);
        if (!r.get(e, tag, 4) || !printable4(tag) || !r.be32(e + 8, off) || !r.be32(e + 12, len))
            return kInvalid;
        const bool isHead = !std::memcmp(tag, "head", 4);
        head |= isHead;
        // Tables are padded to four bytes: one at 100 with 10 bytes ends at 112.
        end = std::max<int64_t>(end, (int64_t(off) + len + 3) / 4 * 4);
        // Every table carries the sum of its words; a table that does not add up is not this
        // font's (the head table's sum leaves out its adjustment word).
        uint32_t sum, adjust = 0;
        // The stored sum was taken with the adjustment word as zero, but the word is in the data
        // being summed. Adding it to the expected value makes the two comparable.
        if (!r.be32(e + 4, sum) || (isHead && !r.be32(int64_t(off) + 8, adjust))
            || !tableSumIs(r, off, len, sum + adjust))
            return kInvalid;
    }
    return head && end <= r.limit() ? end : kInvalid;
}

int64_t pstSize(Reader &r)
{
    uint32_t ver;
    if (!r.le16(10, ver))
        return kInvalid;
    // The older 32-bit form and the 64-bit form from version 23 on keep the file's size at
    // different offsets and in different widths.
    if (ver == 14 || ver == 15) {
        uint32_t eof;
        return r.le32(168, eof) && eof > 512 ? int64_t(eof) : kInvalid;
    }
    if (ver >= 23) {
        uint64_t eof;
        return r.le64(184, eof) && eof > 512 && eof < uint64_t(kMaxFile) * 16 ? int64_t(eof) : kInvalid;
    }
    return kInvalid;
}

int64_t epsBinarySize(Reader &r)
{
    uint32_t psOff, psLen, wmfOff, wmfLen, tifOff, tifLen;
    if (!r.le32(4, psOff) || !r.le32(8, psLen) || !r.le32(12, wmfOff) || !r.le32(16, wmfLen)
        || !r.le32(20, tifOff) || !r.le32(24, tifLen) || psOff < 30)
        return kInvalid;
    if (!r.equals(psOff, "%!PS"))
        return kInvalid;
    // The parts may come in any order. An absent preview has offset and length 0 and so does not
    // affect the maximum.
    return std::max({int64_t(psOff) + psLen, int64_t(wmfOff) + wmfLen, int64_t(tifOff) + tifLen});
}

int64_t lotusSize(Reader &r)
{
    int64_t off = 0;
    for (int guard = 0; guard < 10000000; ++guard) {
        uint32_t type, len;
        if (!r.le16(off, type) || !r.le16(off + 2, len))
            return kInvalid;
        off += 4 + len;
        // Record type 1 ends the file, and its own four bytes and contents are counted before the
        // return.
        if (type == 1)
            return off;
    }
    return kInvalid;
}

int64_t pspSize(Reader &r)
{
    // Blocks follow the 36-byte header: "~BK\0", an id and the block's length; from version 4
    // on, the length of the block's first chunk comes before it.
    uint32_t major;
    if (!r.le16(32, major) || major < 1 || major > 20)
        return kInvalid;
    // The block's total length is the last field of its header in both layouts, so it is always
    // read at off + header - 4.
    const int64_t header = major >= 4 ? 14 : 10;
    int64_t off = 36;
    for (int guard = 0; guard < 100000; ++guard) {
        uint32_t len;
        // Nothing marks the end of the file, so it ends where the next block header does not
        // match, provided that at least one block was found.
        if (r.u8(off) != '~' || !r.equals(off + 1, "BK") || r.u8(off + 3) != 0
            || !r.le32(off + header - 4, len))
            return off > 36 ? off : kInvalid;
        off += header + len;
    }
    return kInvalid;
}

} // namespace parse

} // namespace engine
