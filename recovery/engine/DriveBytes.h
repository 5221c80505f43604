#pragma once
// Parser access to the drive: plain reads, no retries (a failing read ends that parse only).

#include "recovery/engine/Formats.h"
#include "recovery/engine/Source.h"

namespace engine {

class DriveBytes : public ByteSource
{
public:
    explicit DriveBytes(Source &src)
        : m_src(src)
    {
    }
    int64_t size() const override { return m_src.size(); }
    int64_t read(int64_t pos, void *buffer, int64_t len) override { return m_src.readAt(pos, buffer, len); }

private:
    Source &m_src;
};

} // namespace engine
