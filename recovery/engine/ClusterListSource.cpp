/*
 * Maps file positions to drive positions through the cluster list, so that a scattered file reads
 * as one stream. Both reads go through walk and differ only in the piece reader they pass: one
 * remembers failures in m_failed, the other adds lost bytes to the policy.
 */
#include "recovery/engine/ClusterListSource.h"

#include <algorithm>

namespace engine {

// Reads the clusters that hold [pos, pos + len) piece by piece through `readPiece(drive
// position, destination, count)`; stops at the list's end, a short piece or a failed one.
template <typename ReadPiece>
int64_t ClusterListSource::walk(int64_t pos, uint8_t *out, int64_t len, ReadPiece readPiece)
{
    int64_t done = 0;
    len = std::min(len, m_size - pos);
    while (done < len) {
        const int64_t at = pos + done;
        const size_t ci = size_t(at / m_cb);
        if (ci >= m_clusters.size())
            break;
        const int64_t within = at % m_cb;
        // A piece stops at its cluster's end, as the next cluster may lie elsewhere: with
        // 4096-byte clusters, 1000 bytes at 4000 become 96 and 904.
        const int64_t n = std::min(len - done, m_cb - within);
        const int64_t got = readPiece(m_clusters[ci] + within, out + done, n);
        if (got <= 0)
            break;
        done += got;
        if (got < n)
            break;
    }
    return done;
}

int64_t ClusterListSource::read(int64_t pos, void *buffer, int64_t len)
{
    int64_t last = 1;
    const int64_t done =
        walk(pos, static_cast<uint8_t *>(buffer), len, [&](int64_t at, uint8_t *dst, int64_t n) {
            last = m_src.readAt(at, dst, n);
            m_failed = m_failed || last < 0;
            return last;
        });
    // Bytes read before a failure are still returned; last starts at 1 so that a read at the end
    // gives 0.
    return done == 0 && last <= 0 ? -1 : done;
}

int64_t ClusterListSource::readRetrying(int64_t pos, uint8_t *out, int64_t len, ReadPolicy &policy)
{
    return walk(pos, out, len, [&](int64_t at, uint8_t *dst, int64_t n) {
        int64_t bad = 0;
        const int64_t got =
            m_src.readRetrying(at, dst, n, policy.retries, policy.pauseMs, policy.report, &bad);
        policy.badBytes += bad;
        return got;
    });
}

} // namespace engine
