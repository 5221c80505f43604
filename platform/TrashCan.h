#pragma once
// The freedesktop Trash: a file moves into the home trash ($XDG_DATA_HOME/Trash) when it lies
// on the same file system, else into the volume's own trash ($topdir/.Trash/$uid when that
// folder is a sticky, non-symlinked shared trash, else $topdir/.Trash-$uid), with a
// .trashinfo record that names its original place and the deletion time.

#include <QString>

namespace platform {

// Moves `path` (a file or a folder) into the trash. False when no trash can take it; the
// file is then left where it was.
bool moveToTrash(const QString &path, QString *trashedAs = nullptr);

} // namespace platform
