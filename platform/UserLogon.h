#pragma once
// Running a worker thread as another user. Only a process running as root can do it: the user
// is authenticated through PAM, then the calling thread alone takes the user's file-system
// identity (fsuid, fsgid and supplementary groups); other threads keep theirs.

#include <QString>

namespace platform {

struct LogonResult
{
    bool ok = false;
    int errorCode = 0; // errno-style code on failure
    QString errorText; // the system's text for it
};

LogonResult logOnThreadAs(const QString &user, const QString &password);
// Gives the calling thread its own identity back (after a successful logOnThreadAs).
void revertThreadIdentity();

} // namespace platform
