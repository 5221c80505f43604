#pragma once
// File formats recognised by their first bytes, with the size taken from their own structure.

#include <cstddef>
#include <cstdint>

namespace engine {

// Random access to the bytes a parser may look at.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual int64_t size() const = 0;
    // Up to len bytes at pos; fewer at the end; -1 on failure.
    virtual int64_t read(int64_t pos, void *buffer, int64_t len) = 0;
};

// A byte source over one memory block.
class MemorySource : public ByteSource
{
public:
    MemorySource(const void *data, int64_t size)
        : m_data(static_cast<const uint8_t *>(data))
        , m_size(size)
    {
    }
    int64_t size() const override { return m_size; }
    int64_t read(int64_t pos, void *buffer, int64_t len) override;

private:
    const uint8_t *m_data;
    int64_t m_size;
};

struct FormatHit
{
    uint16_t signature = 0; // signature id
    int64_t size = -1;      // bytes, -1 when the structure does not tell
    int64_t driveEnd = -1;  // where the file ends on the drive (set by the cluster search)
};

// Bytes a caller should pass as head (fewer only at the end of the source).
constexpr size_t kHeadBytes = 512;

// Whether the bytes at pos of src begin a file of a selected format (selection indexed by
// signature id, 1 = wanted; null = every format) whose structure parses. head holds the first
// headLen bytes at pos; before is the byte just before them on the drive (-1 when the start
// follows a boundary, such as another file's cluster). The size never exceeds src.size() - pos.
// The formats are those of the signature table (SignatureTable.h).
bool identifyAt(ByteSource &src, int64_t pos, const uint8_t *head, size_t headLen, const uint8_t *selection,
                FormatHit &hit, int before = -1);

// The usual extension (no dot) for files of a signature id; "bin" when none is known.
const char *extensionFor(uint16_t signature);

// Cheap first-byte filter: false means identifyAt cannot match at this position.
bool mayStartFile(const uint8_t *head, size_t headLen);
// Whether the bytes begin with the signature of a format other than plain text: such bytes are
// that format's or no file's start.
bool formatClaims(const uint8_t *head, size_t headLen);

} // namespace engine
