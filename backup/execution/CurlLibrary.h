#pragma once
// libcurl, loaded when the first FTP transfer, e-mail or version line needs it instead of being
// linked: libcurl brings some thirty libraries of its own (HTTP/2, Kerberos, LDAP, SSH, ...),
// which a program that never talks FTP or SMTP should not load at every start.
//
// The library is opened once per process (thread-safe) and curl_global_init runs right after
// it, before any other call. <curl/curl.h> still gives the types and constants; the functions
// are called through the pointers here.

#include <QString>

#include <curl/curl.h>

class TCurlLibrary
{
public:
    // The file opened, found by the dynamic loader's usual search.
    static constexpr const char *FileName = "libcurl.so.4";

    // The library of this process, loaded on the first call.
    static const TCurlLibrary &Instance();

    // False when the library could not be opened, lacks a function or failed to initialise;
    // Error() then says why, naming the file.
    bool Loaded() const { return m_loaded; }
    QString Error() const { return m_error; }
    // The version libcurl reports, or "unavailable" when it is not loaded.
    QString Version() const;

    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_easy_reset) EasyReset = nullptr;
    decltype(&curl_easy_setopt) EasySetopt = nullptr;
    decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
    decltype(&curl_easy_perform) EasyPerform = nullptr;
    decltype(&curl_easy_strerror) EasyStrerror = nullptr;
    decltype(&curl_multi_init) MultiInit = nullptr;
    decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
    decltype(&curl_multi_setopt) MultiSetopt = nullptr;
    decltype(&curl_multi_add_handle) MultiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) MultiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) MultiPerform = nullptr;
    decltype(&curl_multi_poll) MultiPoll = nullptr;
    decltype(&curl_multi_info_read) MultiInfoRead = nullptr;
    decltype(&curl_slist_append) SlistAppend = nullptr;
    decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
    decltype(&curl_version_info) VersionInfo = nullptr;

    TCurlLibrary(const TCurlLibrary &) = delete;
    TCurlLibrary &operator=(const TCurlLibrary &) = delete;

private:
    TCurlLibrary();
    bool Open();
    bool ResolveAll(void *handle);

    bool m_loaded = false;
    QString m_error;
};
