#pragma once
// The bytes of a file laid out along a list of clusters (drive positions of their starts).

#include "recovery/engine/Formats.h"
#include "recovery/engine/Source.h"

#include <vector>

namespace engine {

class ClusterListSource : public ByteSource
{
public:
    ClusterListSource(Source &src, const std::vector<int64_t> &clusters, int64_t clusterBytes, int64_t size)
        : m_src(src)
        , m_clusters(clusters)
        , m_cb(clusterBytes)
        , m_size(size)
    {
    }

    int64_t size() const override { return m_size; }
    int64_t read(int64_t pos, void *buffer, int64_t len) override;
    // Like read, with the policy's retries; unreadable sectors read as zeros.
    int64_t readRetrying(int64_t pos, uint8_t *out, int64_t len, ReadPolicy &policy);
    // Whether a plain read has failed on the medium.
    bool readFailed() const { return m_failed; }

private:
    template <typename ReadPiece>
    int64_t walk(int64_t pos, uint8_t *out, int64_t len, ReadPiece readPiece);

    Source &m_src;
    const std::vector<int64_t> &m_clusters;
    int64_t m_cb;
    int64_t m_size;
    bool m_failed = false;
};

} // namespace engine
