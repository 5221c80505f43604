/*
 * Presents the free blocks of a volume, from a start position on, as one continuous run of bytes.
 * extentOf finds stretches of free blocks as they are needed and appends them to m_extents, moving
 * m_scanned along the drive; the two read methods and endOnDrive turn stream positions into drive
 * positions through it. Extents stay sorted by logical position without gaps, which the binary
 * search relies on.
 */
#include "recovery/engine/FreeRunSource.h"

#include <algorithm>

namespace engine {

FreeRunSource::FreeRunSource(Catalog &catalog, int64_t start)
    : m_catalog(catalog)
    , m_start(start)
    , m_scanned(start)
{
    const int64_t driveSize = catalog.source().size();
    // The start block may be partly before start; the count is of whole blocks from its block on.
    const int64_t block = catalog.blockBytes();
    const int64_t blockStart = start / block * block;
    // With 4096-byte blocks and start 5000, blockStart is 4096, and the 904 bytes between the two
    // are taken off as well.
    m_size = std::max<int64_t>(0, driveSize - blockStart - catalog.allocatedBytesFrom(blockStart)
                                      - (start - blockStart));
}

const FreeRunSource::Extent *FreeRunSource::extentOf(int64_t pos)
{
    const int64_t driveSize = m_catalog.source().size();
    const int64_t block = m_catalog.blockBytes();
    while (m_extents.empty() || m_extents.back().logical + m_extents.back().length <= pos) {
        int64_t p = m_scanned;
        // Skipping goes to the next block boundary, so p = 5000 moves to 8192 with 4096-byte
        // blocks.
        while (p < driveSize && m_catalog.allocated(p))
            p = (p / block + 1) * block;
        if (p >= driveSize)
            return nullptr;
        int64_t end = (p / block + 1) * block;
        while (end < driveSize && !m_catalog.allocated(end))
            end += block;
        end = std::min(end, driveSize);
        const int64_t logical = m_extents.empty() ? 0 : m_extents.back().logical + m_extents.back().length;
        m_extents.push_back({logical, p, end - p});
        m_scanned = end;
    }
    // The loop above ensures that pos lies before the end of the last extent, and the first extent
    // has logical 0, so it - 1 is valid for pos >= 0. The returned pointer lasts until a later
    // call appends an extent.
    const auto it = std::upper_bound(m_extents.begin(), m_extents.end(), pos,
                                     [](int64_t v, const Extent &e) { return v < e.logical; });
    return &*(it - 1);
}

int64_t FreeRunSource::read(int64_t pos, void *buffer, int64_t len)
{
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t done = 0;
    len = std::min(len, m_size - pos);
    while (done < len) {
        const Extent *e = extentOf(pos + done);
        if (!e)
            break;
        const int64_t within = pos + done - e->logical;
        const int64_t n = std::min(len - done, e->length - within);
        const int64_t got = m_catalog.source().readAt(e->physical + within, out + done, n);
        if (got <= 0)
            return done > 0 ? done : -1;
        done += got;
        if (got < n)
            break;
    }
    return done;
}

int64_t FreeRunSource::readRetrying(int64_t pos, void *buffer, int64_t len, ReadPolicy &policy)
{
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t done = 0;
    len = std::min(len, m_size - pos);
    while (done < len) {
        const Extent *e = extentOf(pos + done);
        if (!e)
            break;
        const int64_t within = pos + done - e->logical;
        const int64_t n = std::min(len - done, e->length - within);
        int64_t bad = 0;
        const int64_t got = m_catalog.source().readRetrying(
            e->physical + within, out + done, n, policy.retries, policy.pauseMs, policy.report, &bad);
        policy.badBytes += bad;
        if (got <= 0)
            break;
        done += got;
        if (got < n)
            break;
    }
    return done;
}

int64_t FreeRunSource::endOnDrive(int64_t pos)
{
    if (pos <= 0)
        return m_start;
    // Asking for the last byte rather than pos keeps a file that fills an extent exactly from
    // ending at the start of the next one.
    const Extent *e = extentOf(pos - 1);
    return e ? e->physical + (pos - e->logical) : m_catalog.source().size();
}

} // namespace engine
