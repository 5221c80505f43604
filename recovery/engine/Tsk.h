#pragma once
// Owning handles for The Sleuth Kit objects.

#include <cstdint>
#include <memory>
#include <tsk/libtsk.h>

namespace engine {

// While alive, no single buffer that libtsk asks for on this thread may exceed the size of the
// volume being read (at least 64 MiB, at most 1 GiB; 1 GiB outside any limit). libtsk sizes some
// buffers from on-disk fields; on a damaged volume those ask for gigabytes, and refusing them
// fails that one record's load, which the walk already survives. Scopes nest.
class TskAllocationLimit
{
public:
    explicit TskAllocationLimit(int64_t volumeBytes);
    ~TskAllocationLimit();
    TskAllocationLimit(const TskAllocationLimit &) = delete;
    TskAllocationLimit &operator=(const TskAllocationLimit &) = delete;
    // Allocations refused on this thread so far.
    static uint64_t refused();

private:
    size_t m_previous;
};

struct TskImgCloser
{
    void operator()(TSK_IMG_INFO *p) const { tsk_img_close(p); }
};
struct TskVsCloser
{
    void operator()(TSK_VS_INFO *p) const { tsk_vs_close(p); }
};
struct TskFsCloser
{
    void operator()(TSK_FS_INFO *p) const { tsk_fs_close(p); }
};
struct TskFileCloser
{
    void operator()(TSK_FS_FILE *p) const { tsk_fs_file_close(p); }
};

using TskImg = std::unique_ptr<TSK_IMG_INFO, TskImgCloser>;
using TskVs = std::unique_ptr<TSK_VS_INFO, TskVsCloser>;
using TskFs = std::unique_ptr<TSK_FS_INFO, TskFsCloser>;
using TskFile = std::unique_ptr<TSK_FS_FILE, TskFileCloser>;

} // namespace engine
