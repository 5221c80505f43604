#include "recovery/engine/FatChainJoin.h"

#include "recovery/engine/ClusterListSource.h"
#include "recovery/engine/DriveBytes.h"
#include "recovery/engine/Formats.h"
#include "recovery/engine/undelete.h"

#include <algorithm>

namespace engine {

namespace {

constexpr size_t kMaxBoundaries = 12; // places where a piece may end that are tried one by one
constexpr size_t kPairBoundaries = 6; // of them, the first ones tried two and three at a time

} // namespace

FatChainJoin::FatChainJoin(Source &src, int64_t clusterBytes, Allocated allocated,
                           std::map<int64_t, int64_t> claims)
    : m_src(src)
    , m_cb(std::max<int64_t>(512, clusterBytes))
    , m_allocated(std::move(allocated))
    , m_claims(std::move(claims))
{
}

FatChainJoin::Chain FatChainJoin::join(int64_t start, int64_t size)
{
    const int64_t need = (size + m_cb - 1) / m_cb;
    std::vector<int64_t> plain = walk(start, need, {});
    if (check(plain, size) >= 0)
        return {std::move(plain), true};

    for (const auto &skip : skipSets(boundaries(walk(start, 2 * need, {}), start))) {
        std::vector<int64_t> joined = walk(start, need, skip);
        if (check(joined, size) > 0)
            return {std::move(joined), true};
    }
    std::vector<int64_t> contiguous;
    for (int64_t i = 0; i < need && start + i * m_cb < m_src.size(); ++i)
        contiguous.push_back(start + i * m_cb);
    if (check(contiguous, size) > 0)
        return {std::move(contiguous), true};
    return {firstPiece(start, need), false};
}

// The sets of other files' starts to read past: each alone, all of them, and the first few two
// and three at a time.
std::vector<std::vector<int64_t>> FatChainJoin::skipSets(const std::vector<int64_t> &bounds)
{
    std::vector<std::vector<int64_t>> skips;
    for (int64_t b : bounds)
        skips.push_back({b});
    if (bounds.size() > 1)
        skips.push_back(bounds);
    const size_t few = std::min(bounds.size(), kPairBoundaries);
    for (size_t i = 0; i < few; ++i)
        for (size_t j = i + 1; j < few; ++j) {
            skips.push_back({bounds[i], bounds[j]});
            for (size_t k = j + 1; k < few; ++k)
                skips.push_back({bounds[i], bounds[j], bounds[k]});
        }
    return skips;
}

int FatChainJoin::check(const std::vector<int64_t> &clusters, int64_t size)
{
    if (int64_t(clusters.size()) * m_cb < size)
        return -1;
    ClusterListSource src(m_src, clusters, m_cb, size);
    uint8_t head[kHeadBytes] = {};
    const int64_t n = src.read(0, head, int64_t(sizeof head));
    if (n <= 0 || !mayStartFile(head, size_t(n)))
        return 0;
    // A file of a format no signature tells (one that only begins like text) is not judged, unless
    // it reads as text: then it must not end before its size.
    FormatHit hit;
    if (!identifyAt(src, 0, head, size_t(n), nullptr, hit))
        return src.readFailed() || !formatClaims(head, size_t(n)) ? 0
                                                                  : -1; // an unreadable medium is no judge
    if (hit.size < 0)
        return 1;
    // The file may end inside its last cluster's slack only.
    return hit.size <= size && hit.size + m_cb >= size ? 1 : -1;
}

std::vector<int64_t> FatChainJoin::walk(int64_t start, int64_t need, const std::vector<int64_t> &skip)
{
    std::vector<int64_t> out;
    const int64_t end = m_src.size();
    for (int64_t pos = start; int64_t(out.size()) < need && pos < end;) {
        if (pos != start && m_allocated(pos)) {
            pos += m_cb;
            continue;
        }
        if (pos != start && std::find(skip.begin(), skip.end(), pos) != skip.end()) {
            // Past the other file: as many free clusters as it takes.
            for (int64_t left = std::max<int64_t>(1, clustersOfFileAt(pos)); left > 0 && pos < end;
                 pos += m_cb)
                if (!m_allocated(pos))
                    --left;
            continue;
        }
        out.push_back(pos);
        pos += m_cb;
    }
    return out;
}

std::vector<int64_t> FatChainJoin::boundaries(const std::vector<int64_t> &plain, int64_t start)
{
    std::vector<int64_t> out;
    for (int64_t pos : plain) {
        if (out.size() >= kMaxBoundaries)
            break;
        if (pos != start && clustersOfFileAt(pos) > 0)
            out.push_back(pos);
    }
    return out;
}

// The clusters taken by the file that starts at pos: another deleted file's, or one of a known
// format with a size (text is not told from the text around it, so it marks nothing). 0: none.
int64_t FatChainJoin::clustersOfFileAt(int64_t pos)
{
    const auto claim = m_claims.find(pos);
    if (claim != m_claims.end())
        return std::max<int64_t>(1, (claim->second + m_cb - 1) / m_cb);
    uint8_t head[kHeadBytes];
    const int64_t n = m_src.readAt(pos, head, int64_t(sizeof head));
    if (n < 16 || !mayStartFile(head, size_t(n)))
        return 0;
    DriveBytes drive(m_src);
    FormatHit hit;
    if (!identifyAt(drive, pos, head, size_t(n), nullptr, hit, 0) || hit.size <= 0
        || hit.signature == SIG_TXT)
        return 0;
    return (hit.size + m_cb - 1) / m_cb;
}

// The clusters that follow the first one on the drive, when another file's cluster ends them
// before the file's size: a live file's, or the first cluster of another deleted file. A run of
// free clusters as long as the file itself tells nothing of where the first piece ends: empty.
std::vector<int64_t> FatChainJoin::firstPiece(int64_t start, int64_t need)
{
    std::vector<int64_t> out{start};
    for (int64_t pos = start + m_cb; pos < m_src.size(); pos += m_cb) {
        if (m_allocated(pos) || m_claims.count(pos))
            return out;
        if (int64_t(out.size()) >= need)
            break;
        out.push_back(pos);
    }
    return {};
}

} // namespace engine
