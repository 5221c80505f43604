#include "platform/PamLibrary.h"

#include <dlfcn.h>

namespace platform {
namespace {

template <typename Function>
bool resolve(void *handle, const char *name, Function &function, QString &error)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        error = QStringLiteral("%1 lacks the function %2")
                    .arg(QLatin1String(PamLibrary::FileName), QLatin1String(name));
    return function != nullptr;
}

} // namespace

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
    void *handle = dlopen(FileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        m_error = QStringLiteral("%1 cannot be loaded: %2")
                      .arg(QLatin1String(FileName),
                           why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
        return false;
    }
    return resolve(handle, "pam_start", start, m_error)
           && resolve(handle, "pam_authenticate", authenticate, m_error)
           && resolve(handle, "pam_acct_mgmt", acctMgmt, m_error)
           && resolve(handle, "pam_strerror", strError, m_error) && resolve(handle, "pam_end", end, m_error);
}

} // namespace platform
