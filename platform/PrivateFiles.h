#pragma once
// Files that hold the user's secrets or what the user did (the settings store and its SQLite
// companions, log files, exported settings scripts) are readable and writable by their owner
// only (0600), whatever the process's umask.

#include <QString>

namespace platform {

class PrivateFiles
{
public:
    // Makes `path` an empty owner-only file when nothing exists there yet; an existing file
    // is left as it is, apart from its mode (see restrictPath). Never opens an existing file:
    // closing a descriptor of it would drop the locks SQLite holds on it in this process.
    static void prepare(const QString &path);
    // Takes the group's and others' permissions away from an existing file, by name.
    static void restrictPath(const QString &path);
    // The same for a file this process has open; false when the mode cannot be changed.
    static bool restrict(int fd);
};

} // namespace platform
