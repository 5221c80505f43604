/*
 * Opens libcurl at run time and fills a table of function pointers through which other code calls
 * it. Instance builds the one object, whose constructor runs Open: load the file, look up the
 * functions, then initialise the library. The first step that fails ends the sequence, so callers
 * must check Loaded before they use a pointer.
 */
#include "backup/execution/CurlLibrary.h"

#include "platform/LateLibrary.h"

using platform::LateLibrary;

const TCurlLibrary &TCurlLibrary::Instance()
{
    // Built once, by the first caller; others wait for it.
    static const TCurlLibrary library;
    return library;
}

// A failed load is final for the process: Instance keeps this object, and nothing calls Open
// again.
TCurlLibrary::TCurlLibrary() { m_loaded = Open(); }

bool TCurlLibrary::Open()
{
    // Never closed: handles and the TLS library it set up live as long as the process.
    void *handle = LateLibrary::open(FileName, m_error);
    if (!handle)
        return false;
    decltype(&curl_global_init) globalInit = nullptr;
    if (!LateLibrary::resolve(handle, FileName, "curl_global_init", globalInit, m_error)
        || !ResolveAll(handle))
        return false;
    // Runs after ResolveAll because the failure text below needs EasyStrerror.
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
    // The chain stops at the first function that is not found, and the pointers after it stay
    // null. If curl_multi_poll is missing, for instance, EasyInit is set but MultiInfoRead is not.
    return LateLibrary::resolve(handle, FileName, "curl_easy_init", EasyInit, e)
           && LateLibrary::resolve(handle, FileName, "curl_easy_cleanup", EasyCleanup, e)
           && LateLibrary::resolve(handle, FileName, "curl_easy_reset", EasyReset, e)
           && LateLibrary::resolve(handle, FileName, "curl_easy_setopt", EasySetopt, e)
           && LateLibrary::resolve(handle, FileName, "curl_easy_getinfo", EasyGetinfo, e)
           && LateLibrary::resolve(handle, FileName, "curl_easy_perform", EasyPerform, e)
           && LateLibrary::resolve(handle, FileName, "curl_easy_strerror", EasyStrerror, e)
           && LateLibrary::resolve(handle, FileName, "curl_multi_init", MultiInit, e)
           && LateLibrary::resolve(handle, FileName, "curl_multi_cleanup", MultiCleanup, e)
           && LateLibrary::resolve(handle, FileName, "curl_multi_setopt", MultiSetopt, e)
           && LateLibrary::resolve(handle, FileName, "curl_multi_add_handle", MultiAddHandle, e)
           && LateLibrary::resolve(handle, FileName, "curl_multi_remove_handle", MultiRemoveHandle, e)
           && LateLibrary::resolve(handle, FileName, "curl_multi_perform", MultiPerform, e)
           && LateLibrary::resolve(handle, FileName, "curl_multi_poll", MultiPoll, e)
           && LateLibrary::resolve(handle, FileName, "curl_multi_info_read", MultiInfoRead, e)
           && LateLibrary::resolve(handle, FileName, "curl_slist_append", SlistAppend, e)
           && LateLibrary::resolve(handle, FileName, "curl_slist_free_all", SlistFreeAll, e)
           && LateLibrary::resolve(handle, FileName, "curl_version_info", VersionInfo, e);
}

QString TCurlLibrary::Version() const
{
    // After a failed initialisation VersionInfo is already set, so m_loaded decides here and not
    // the pointer.
    const curl_version_info_data *info = m_loaded ? VersionInfo(CURLVERSION_NOW) : nullptr;
    return info && info->version ? QString::fromLatin1(info->version) : QStringLiteral("unavailable");
}
