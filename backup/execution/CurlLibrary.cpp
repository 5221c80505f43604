#include "backup/execution/CurlLibrary.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool Resolve(void *handle, const char *name, Function &function, QString &error)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        error = QStringLiteral("%1 lacks the function %2")
                    .arg(QLatin1String(TCurlLibrary::FileName), QLatin1String(name));
    return function != nullptr;
}

} // namespace

const TCurlLibrary &TCurlLibrary::Instance()
{
    // Built once, by the first caller; others wait for it.
    static const TCurlLibrary library;
    return library;
}

TCurlLibrary::TCurlLibrary() { m_loaded = Open(); }

bool TCurlLibrary::Open()
{
    // Never closed: handles and the TLS library it set up live as long as the process.
    void *handle = dlopen(FileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        m_error = QStringLiteral("%1 cannot be loaded: %2")
                      .arg(QLatin1String(FileName),
                           why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
        return false;
    }
    decltype(&curl_global_init) globalInit = nullptr;
    if (!Resolve(handle, "curl_global_init", globalInit, m_error) || !ResolveAll(handle))
        return false;
    const CURLcode rc = globalInit(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) {
        m_error = QStringLiteral("%1 failed to initialise: %2")
                      .arg(QLatin1String(FileName), QString::fromUtf8(EasyStrerror(rc)));
        return false;
    }
    return true;
}

bool TCurlLibrary::ResolveAll(void *handle)
{
    QString &e = m_error;
    return Resolve(handle, "curl_easy_init", EasyInit, e)
           && Resolve(handle, "curl_easy_cleanup", EasyCleanup, e)
           && Resolve(handle, "curl_easy_reset", EasyReset, e)
           && Resolve(handle, "curl_easy_setopt", EasySetopt, e)
           && Resolve(handle, "curl_easy_getinfo", EasyGetinfo, e)
           && Resolve(handle, "curl_easy_perform", EasyPerform, e)
           && Resolve(handle, "curl_easy_strerror", EasyStrerror, e)
           && Resolve(handle, "curl_multi_init", MultiInit, e)
           && Resolve(handle, "curl_multi_cleanup", MultiCleanup, e)
           && Resolve(handle, "curl_multi_setopt", MultiSetopt, e)
           && Resolve(handle, "curl_multi_add_handle", MultiAddHandle, e)
           && Resolve(handle, "curl_multi_remove_handle", MultiRemoveHandle, e)
           && Resolve(handle, "curl_multi_perform", MultiPerform, e)
           && Resolve(handle, "curl_multi_poll", MultiPoll, e)
           && Resolve(handle, "curl_multi_info_read", MultiInfoRead, e)
           && Resolve(handle, "curl_slist_append", SlistAppend, e)
           && Resolve(handle, "curl_slist_free_all", SlistFreeAll, e)
           && Resolve(handle, "curl_version_info", VersionInfo, e);
}

QString TCurlLibrary::Version() const
{
    const curl_version_info_data *info = m_loaded ? VersionInfo(CURLVERSION_NOW) : nullptr;
    return info && info->version ? QString::fromLatin1(info->version) : QStringLiteral("unavailable");
}
