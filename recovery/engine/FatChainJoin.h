#pragma once
// Rebuilds the cluster chain of a deleted FAT file, which keeps only its first cluster and size.
//
// A file written while other files were live took the free clusters in order, so the plain
// reading walks forward from the first cluster and skips the clusters that live files hold now.
// When a file that lay between the pieces has been deleted since, its clusters are free again and
// that reading mixes it in. The other deleted files' first clusters and the clusters that start a
// known format mark where such a file may lie; readings that skip one, two or three of them are tried,
// and a reading is only taken when the file's own structure holds together along it.

#include "recovery/engine/Source.h"

#include <functional>
#include <map>
#include <vector>

namespace engine {

class FatChainJoin
{
public:
    using Allocated = std::function<bool(int64_t pos)>;

    struct Chain
    {
        std::vector<int64_t> clusters; // drive positions of the file's clusters, in order
        bool whole = true;             // false: only the first piece is known (clusters holds it, or
                                       // nothing when not even its end is known)
    };

    // claims: drive position of the first cluster of each other deleted file, with its size.
    FatChainJoin(Source &src, int64_t clusterBytes, Allocated allocated, std::map<int64_t, int64_t> claims);

    Chain join(int64_t start, int64_t size);

private:
    // Whether the bytes along the clusters parse as their format and end where the file ends:
    // 1 consistent, 0 not a known format, -1 contradicts.
    int check(const std::vector<int64_t> &clusters, int64_t size);
    // Free clusters from start on; clusters at the starts in skip are left out together with the
    // clusters of the file found there.
    std::vector<int64_t> walk(int64_t start, int64_t need, const std::vector<int64_t> &skip);
    // Where the plain reading meets another file's start, in order: the places a piece may end.
    std::vector<int64_t> boundaries(const std::vector<int64_t> &plain, int64_t start);
    static std::vector<std::vector<int64_t>> skipSets(const std::vector<int64_t> &bounds);
    int64_t clustersOfFileAt(int64_t pos);
    std::vector<int64_t> firstPiece(int64_t start, int64_t need);

    Source &m_src;
    int64_t m_cb;
    Allocated m_allocated;
    std::map<int64_t, int64_t> m_claims; // drive position -> bytes
};

} // namespace engine
