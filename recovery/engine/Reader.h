#pragma once
// Bounds-checked, cached little/big-endian access to a ByteSource from a file's start.

#include "recovery/engine/Formats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine {

class Reader
{
public:
    // The file starts at base; nothing at or past base + limit is read.
    Reader(ByteSource &src, int64_t base, int64_t limit)
        : m_src(src)
        , m_base(base)
        , m_limit(std::max<int64_t>(0, std::min(limit, src.size() - base)))
    {
    }

    int64_t limit() const { return m_limit; }

    // Copies len bytes at file offset off; false when any of them lies past the limit or fails.
    bool get(int64_t off, void *out, int64_t len)
    {
        if (off < 0 || len < 0 || off + len > m_limit)
            return false;
        auto *o = static_cast<uint8_t *>(out);
        while (len > 0) {
            if (off >= m_winStart && off < m_winStart + int64_t(m_winLen)) {
                const int64_t n = std::min<int64_t>(len, m_winStart + int64_t(m_winLen) - off);
                std::memcpy(o, m_win.data() + (off - m_winStart), size_t(n));
                o += n;
                off += n;
                len -= n;
                continue;
            }
            if (!fill(off))
                return false;
        }
        return true;
    }
    // Pointer to up to want bytes at off inside the cache (count in *got); null past the limit.
    const uint8_t *span(int64_t off, int64_t want, int64_t *got)
    {
        if (off < 0 || off >= m_limit)
            return nullptr;
        if (!(off >= m_winStart && off < m_winStart + int64_t(m_winLen)) && !fill(off))
            return nullptr;
        *got = std::min<int64_t>(want, m_winStart + int64_t(m_winLen) - off);
        return m_win.data() + (off - m_winStart);
    }
    int u8(int64_t off)
    {
        uint8_t b;
        return get(off, &b, 1) ? b : -1;
    }
    bool le16(int64_t off, uint32_t &v)
    {
        uint8_t b[2];
        if (!get(off, b, 2))
            return false;
        v = b[0] | b[1] << 8;
        return true;
    }
    bool be16(int64_t off, uint32_t &v)
    {
        uint8_t b[2];
        if (!get(off, b, 2))
            return false;
        v = b[0] << 8 | b[1];
        return true;
    }
    bool le32(int64_t off, uint32_t &v)
    {
        uint8_t b[4];
        if (!get(off, b, 4))
            return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool be32(int64_t off, uint32_t &v)
    {
        uint8_t b[4];
        if (!get(off, b, 4))
            return false;
        v = uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
        return true;
    }
    bool le64(int64_t off, uint64_t &v)
    {
        uint32_t a, b;
        if (!le32(off, a) || !le32(off + 4, b))
            return false;
        v = uint64_t(b) << 32 | a;
        return true;
    }
    bool be64(int64_t off, uint64_t &v)
    {
        uint32_t a, b;
        if (!be32(off, a) || !be32(off + 4, b))
            return false;
        v = uint64_t(a) << 32 | b;
        return true;
    }
    bool equals(int64_t off, const char *text)
    {
        const size_t n = std::strlen(text);
        uint8_t buf[64];
        return n <= sizeof buf && get(off, buf, int64_t(n)) && std::memcmp(buf, text, n) == 0;
    }
    // Offset of the first occurrence of needle at or after from, or -1 (before until).
    int64_t find(int64_t from, const void *needle, size_t n, int64_t until)
    {
        until = std::min(until, m_limit);
        const auto *nd = static_cast<const uint8_t *>(needle);
        int64_t off = from;
        std::vector<uint8_t> tmp(n);
        while (off + int64_t(n) <= until) {
            int64_t got = 0;
            const uint8_t *p = span(off, until - off, &got);
            if (!p || got <= 0)
                return -1;
            const void *hit = memmem(p, size_t(got), nd, n);
            if (hit)
                return off + (static_cast<const uint8_t *>(hit) - p);
            // Check across the window edge, then continue after it.
            const int64_t next = off + got - int64_t(n) + 1;
            for (int64_t k = std::max(off, next); k < off + got && k + int64_t(n) <= until; ++k)
                if (get(k, tmp.data(), int64_t(n)) && std::memcmp(tmp.data(), nd, n) == 0)
                    return k;
            off += got;
        }
        return -1;
    }

private:
    bool fill(int64_t off)
    {
        constexpr int64_t kWindow = 256 * 1024;
        const int64_t start = off;
        const int64_t len = std::min<int64_t>(kWindow, m_limit - start);
        if (len <= 0)
            return false;
        m_win.resize(size_t(kWindow));
        int64_t n = m_src.read(m_base + start, m_win.data(), len);
        if (n <= 0 && len > 4096) // a damaged spot further on must not hide what lies before it
            n = m_src.read(m_base + start, m_win.data(), 4096);
        if (n <= 0)
            return false;
        m_winStart = start;
        m_winLen = size_t(n);
        return true;
    }

    ByteSource &m_src;
    int64_t m_base;
    int64_t m_limit;
    std::vector<uint8_t> m_win;
    int64_t m_winStart = -1;
    size_t m_winLen = 0;
};

} // namespace engine
