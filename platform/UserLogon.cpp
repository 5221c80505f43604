/*
 * Checks a user's password and account through PAM and then switches the file-system identity of
 * the calling thread to that user. logOnThreadAs() saves the thread's supplementary groups before
 * replacing them, and revertThreadIdentity() puts them back, so both must run on the same thread.
 */
#include "platform/UserLogon.h"

#include "platform/PamLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

struct Credentials
{
    QByteArray password;
};

// PAM frees the array and the strings with free(), hence calloc() and strdup(). Prompts of either
// kind get the password; for other messages the zeroed reply stays null.
int conversation(int count, const struct pam_message **msgs, struct pam_response **resp, void *data)
{
    auto *cred = static_cast<Credentials *>(data);
    auto *replies = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        if (msgs[i]->msg_style == PAM_PROMPT_ECHO_OFF || msgs[i]->msg_style == PAM_PROMPT_ECHO_ON)
            replies[i].resp = strdup(cred->password.constData());
    }
    *resp = replies;
    return PAM_SUCCESS;
}

std::vector<gid_t> &savedGroups()
{
    // One list per thread. A second logon without a revert in between would save the first user's
    // groups here.
    thread_local std::vector<gid_t> groups;
    return groups;
}

LogonResult fail(int code)
{
    LogonResult r;
    r.errorCode = code;
    r.errorText = QString::fromLocal8Bit(std::strerror(code));
    return r;
}

} // namespace

LogonResult logOnThreadAs(const QString &user, const QString &password)
{
    if (::geteuid() != 0)
        return fail(EPERM);
    const PamLibrary &pam = PamLibrary::instance();
    if (!pam.loaded()) {
        LogonResult r = fail(ELIBACC);
        r.errorText = pam.error();
        return r;
    }
    const QByteArray name = user.toUtf8();
    Credentials cred{password.toUtf8()};
    struct pam_conv conv = {conversation, &cred};
    pam_handle_t *pamh = nullptr;
    int rc = pam.start("login", name.constData(), &conv, &pamh);
    if (rc == PAM_SUCCESS)
        rc = pam.authenticate(pamh, PAM_SILENT);
    if (rc == PAM_SUCCESS)
        rc = pam.acctMgmt(pamh, PAM_SILENT);
    LogonResult r;
    if (rc != PAM_SUCCESS) {
        r.errorCode = EACCES;
        r.errorText = QString::fromLocal8Bit(pam.strError(pamh, rc));
        if (pamh)
            pam.end(pamh, rc);
        return r;
    }
    pam.end(pamh, rc);
    cred.password.fill('\0');

    struct passwd pw;
    struct passwd *found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwnam_r(name.constData(), &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return fail(ENOENT);
    int ngroups = 64;
    std::vector<gid_t> groups(static_cast<size_t>(ngroups));
    // When 64 entries are too few, the call fails and sets ngroups to the number needed, say 100;
    // the second call then has room.
    if (::getgrouplist(name.constData(), pw.pw_gid, groups.data(), &ngroups) < 0) {
        groups.resize(size_t(ngroups));
        ::getgrouplist(name.constData(), pw.pw_gid, groups.data(), &ngroups);
    }
    // The raw system calls act on this thread only (the C library would apply them to all).
    savedGroups().resize(size_t(std::max(::getgroups(0, nullptr), 0)));
    if (!savedGroups().empty())
        savedGroups().resize(
            size_t(std::max(::getgroups(int(savedGroups().size()), savedGroups().data()), 0)));
    if (::syscall(SYS_setgroups, size_t(ngroups), groups.data()) != 0)
        return fail(errno);
    ::setfsgid(pw.pw_gid);
    ::setfsuid(pw.pw_uid);
    // setfsuid() reports no errors, it returns the previous id. Passing the invalid id -1 changes
    // nothing and so reveals whether the switch took effect.
    if (::setfsuid(uid_t(-1)) != int(pw.pw_uid)) {
        revertThreadIdentity();
        return fail(EPERM);
    }
    r.ok = true;
    return r;
}

// The logon leaves the effective ids alone, so they still hold the identity to return to. Without
// an earlier logon on this thread the saved list is empty and the supplementary groups would be
// cleared.
void revertThreadIdentity()
{
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
    ::syscall(SYS_setgroups, savedGroups().size(), savedGroups().data());
}

} // namespace platform
