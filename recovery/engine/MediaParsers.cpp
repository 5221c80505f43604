// Camera raw files, models, sound and installers whose headers give their length.
#include "recovery/engine/FormatParsers.h"

#include <algorithm>

namespace engine::parse {

int64_t rafSize(Reader &r)
{
    // Offsets and lengths of the preview, the sensor header and the sensor data.
    int64_t end = 0;
    for (int64_t at : {84, 92, 100}) {
        uint32_t off, len;
        if (!r.be32(at, off) || !r.be32(at + 4, len))
            return kInvalid;
        if (off == 0 && len == 0)
            continue;
        if (off < 108)
            return kInvalid;
        end = std::max<int64_t>(end, int64_t(off) + len);
    }
    return end > 108 ? end : kInvalid;
}

int64_t mrwSize(Reader &r)
{
    uint32_t headerLen;
    if (!r.be32(4, headerLen) || headerLen < 8 || headerLen > (1 << 20))
        return kInvalid;
    const int64_t data = 8 + int64_t(headerLen);
    int64_t off = 8;
    for (int guard = 0; guard < 64 && off + 8 <= data; ++guard) {
        uint32_t len;
        if (!r.be32(off + 4, len))
            return kInvalid;
        if (r.u8(off) == 0 && r.equals(off + 1, "PRD")) {
            uint32_t height, width;
            const int bits = r.u8(off + 8 + 8 + 8); // data size
            const int storage = r.u8(off + 8 + 8 + 10);
            if (!r.be16(off + 16, height) || !r.be16(off + 18, width) || height == 0 || width == 0
                || bits < 0)
                return kInvalid;
            const int64_t perPixel = storage == 0x59 ? 12 : 16;
            return data + int64_t(height) * width * perPixel / 8;
        }
        off += 8 + len;
    }
    return kInvalid;
}

int64_t max3dsSize(Reader &r)
{
    uint32_t size, child, childLen;
    if (!r.le32(2, size) || size < 16 || !r.le16(6, child) || !r.le32(8, childLen))
        return kInvalid;
    // The main chunk opens with its version or the editor chunk.
    if ((child != 0x0002 && child != 0x3D3D) || childLen < 6 || childLen > size - 6)
        return kInvalid;
    return size;
}

int64_t avrSize(Reader &r)
{
    uint32_t mono, bits, sampleCount;
    if (!r.be16(12, mono) || !r.be16(14, bits) || !r.be32(26, sampleCount))
        return kInvalid;
    if ((mono != 0 && mono != 0xFFFF) || (bits != 8 && bits != 16) || sampleCount == 0)
        return kInvalid;
    return 128 + int64_t(sampleCount) * (bits / 8) * (mono ? 2 : 1);
}

int64_t sisxSize(Reader &r)
{
    // Three ids and a checksum, then one field holding the whole contents.
    uint32_t type, len;
    if (!r.le32(16, type) || type != 12 || !r.le32(20, len))
        return kInvalid;
    if (len & 0x80000000u)
        return kInvalid; // a 63-bit length: larger than anything this search follows
    return 24 + (int64_t(len) + 3) / 4 * 4;
}

} // namespace engine::parse
