#pragma once
// The "in use" test: a file is in use when another process holds an advisory lock on it
// (flock or fcntl), or when it cannot be opened for reading at all.

#include <QString>

namespace platform {

bool fileLockedByOther(const QString &path);
// The same test on a file the caller has open for reading (it stays open).
bool fileLockedByOther(int fd);

} // namespace platform
