#pragma once
// The bytes of a deleted file as a carver sees them: from a start position on, along the
// free clusters only. Clusters that live files hold now are skipped, so a file written
// around a live one reads whole and a live file's data never becomes part of a found file.

#include "recovery/engine/Catalog.h"
#include "recovery/engine/Formats.h"

#include <vector>

namespace engine {

class FreeRunSource : public ByteSource
{
public:
    // start must lie in free space of a volume whose allocation is known.
    FreeRunSource(Catalog &catalog, int64_t start);

    int64_t size() const override { return m_size; }
    int64_t read(int64_t pos, void *buffer, int64_t len) override;
    // Like read, with the policy's retries; unreadable sectors read as zeros.
    int64_t readRetrying(int64_t pos, void *buffer, int64_t len, ReadPolicy &policy);
    // The drive position just past the byte at pos - 1 (pos > 0): where a file of pos bytes ends.
    int64_t endOnDrive(int64_t pos);

private:
    struct Extent
    {
        int64_t logical;
        int64_t physical;
        int64_t length;
    };
    // The extent holding logical byte pos (extended as far as needed), or null past the end.
    const Extent *extentOf(int64_t pos);

    Catalog &m_catalog;
    int64_t m_start;
    int64_t m_size;
    int64_t m_scanned; // drive position up to which extents are known
    std::vector<Extent> m_extents;
};

} // namespace engine
