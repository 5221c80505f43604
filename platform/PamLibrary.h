#pragma once
// PAM, loaded when a task first logs on as another user instead of being linked: libpam and
// the audit libraries it brings are needed by few runs, and every program start would load
// them. The library is opened once per process (thread-safe); <security/pam_appl.h> still
// gives the types and constants, the functions are called through the pointers here.

#include <QString>

#include <security/pam_appl.h>

namespace platform {

class PamLibrary
{
public:
    // The file opened, found by the dynamic loader's usual search.
    static constexpr const char *FileName = "libpam.so.0";

    // The library of this process, loaded on the first call.
    static const PamLibrary &instance();

    // False when the library could not be opened or lacks a function; error() then says why,
    // naming the file.
    bool loaded() const { return m_loaded; }
    QString error() const { return m_error; }

    decltype(&pam_start) start = nullptr;
    decltype(&pam_authenticate) authenticate = nullptr;
    decltype(&pam_acct_mgmt) acctMgmt = nullptr;
    decltype(&pam_strerror) strError = nullptr;
    decltype(&pam_end) end = nullptr;

    PamLibrary(const PamLibrary &) = delete;
    PamLibrary &operator=(const PamLibrary &) = delete;

private:
    PamLibrary();
    bool open();

    bool m_loaded = false;
    QString m_error;
};

} // namespace platform
