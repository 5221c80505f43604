// The allocation bound on libtsk (see TskAllocationLimit in Tsk.h).
//
// libtsk takes its buffers through tsk_malloc and tsk_realloc, which it calls through the
// dynamic symbol table. Defining them here, in the program that links the engine, puts every
// libtsk allocation under the bound: a damaged record that claims a size of gigabytes (ext4
// inline data sized by the inode's size field is the case met so far) fails its load like any
// unreadable record, instead of making libtsk allocate and clear gigabytes.

#include "recovery/engine/Tsk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

constexpr size_t kMinLimit = size_t(64) << 20;
constexpr size_t kMaxLimit = size_t(1) << 30;

thread_local size_t t_limit = kMaxLimit;
thread_local uint64_t t_refused = 0;

bool refuse(size_t len)
{
    if (len <= t_limit)
        return false;
    ++t_refused;
    tsk_error_reset();
    tsk_error_set_errno(TSK_ERR_AUX_MALLOC);
    tsk_error_set_errstr("a damaged record asks for %zu bytes; refused", len);
    return true;
}

void mallocFailed(size_t len)
{
    tsk_error_reset();
    tsk_error_set_errno(TSK_ERR_AUX_MALLOC);
    tsk_error_set_errstr("out of memory (%zu bytes requested): %s", len, std::strerror(errno));
}

} // namespace

TskAllocationLimit::TskAllocationLimit(int64_t volumeBytes)
    : m_previous(t_limit)
{
    t_limit = std::clamp<size_t>(size_t(std::max<int64_t>(volumeBytes, 0)), kMinLimit, kMaxLimit);
}

TskAllocationLimit::~TskAllocationLimit() { t_limit = m_previous; }

uint64_t TskAllocationLimit::refused() { return t_refused; }

} // namespace engine

extern "C" {

// Same contract as libtsk's own: zero-filled memory, or null with the library's error set.
void *tsk_malloc(size_t len)
{
    if (engine::refuse(len))
        return nullptr;
    void *p = std::calloc(1, len ? len : 1);
    if (!p)
        engine::mallocFailed(len);
    return p;
}

void *tsk_realloc(void *ptr, size_t len)
{
    if (engine::refuse(len))
        return nullptr; // the caller still owns ptr, as after a failed realloc
    void *p = std::realloc(ptr, len);
    if (!p && len)
        engine::mallocFailed(len);
    return p;
}

} // extern "C"
