#include "recovery/engine/ClusterListSource.h"

#include <algorithm>

namespace engine {

int64_t ClusterListSource::read(int64_t pos, void *buffer, int64_t len)
{
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t done = 0;
    len = std::min(len, m_size - pos);
    while (done < len) {
        const int64_t at = pos + done;
        const size_t ci = size_t(at / m_cb);
        if (ci >= m_clusters.size())
            break;
        const int64_t within = at % m_cb;
        const int64_t n = std::min(len - done, m_cb - within);
        const int64_t got = m_src.readAt(m_clusters[ci] + within, out + done, n);
        if (got <= 0) {
            m_failed = m_failed || got < 0;
            return done > 0 ? done : -1;
        }
        done += got;
        if (got < n)
            break;
    }
    return done;
}

int64_t ClusterListSource::readRetrying(int64_t pos, uint8_t *out, int64_t len, ReadPolicy &policy)
{
    int64_t done = 0;
    len = std::min(len, m_size - pos);
    while (done < len) {
        const int64_t at = pos + done;
        const size_t ci = size_t(at / m_cb);
        if (ci >= m_clusters.size())
            break;
        const int64_t within = at % m_cb;
        const int64_t n = std::min(len - done, m_cb - within);
        int64_t bad = 0;
        const int64_t got = m_src.readRetrying(m_clusters[ci] + within, out + done, n, policy.retries, policy.pauseMs,
                                               policy.report, &bad);
        policy.badBytes += bad;
        if (got <= 0)
            break;
        done += got;
        if (got < n)
            break;
    }
    return done;
}

} // namespace engine
