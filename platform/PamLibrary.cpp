#include "platform/PamLibrary.h"

#include "platform/LateLibrary.h"

namespace platform {
const PamLibrary &PamLibrary::instance()
{
    // Built once, by the first caller; others wait for it.
    static const PamLibrary library;
    return library;
}

PamLibrary::PamLibrary() { m_loaded = open(); }

bool PamLibrary::open()
{
    // Never closed: the modules PAM loads may keep state for the life of the process.
    void *handle = LateLibrary::open(FileName, m_error);
    if (!handle)
        return false;
    return LateLibrary::resolve(handle, FileName, "pam_start", start, m_error)
           && LateLibrary::resolve(handle, FileName, "pam_authenticate", authenticate, m_error)
           && LateLibrary::resolve(handle, FileName, "pam_acct_mgmt", acctMgmt, m_error)
           && LateLibrary::resolve(handle, FileName, "pam_strerror", strError, m_error)
           && LateLibrary::resolve(handle, FileName, "pam_end", end, m_error);
}

} // namespace platform
