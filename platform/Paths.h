#pragma once
// Where the programs find their files on this platform: the read-only resource folder beside
// the executable, the per-user XDG folders, the temporary folder, the user's special folders
// (by their Windows CSIDL number, for the folder-name variables) and the host and login names.
//
// Folder results end with "/" unless said otherwise. Everything here is safe to call from any
// thread.

#include <QString>

namespace platform {

// The program whose resources and state folders are meant when no name is given:
// "brackenhold" unless the program set another ("thimbleshorepro").
QString programName();
void setProgramName(const QString &name);

// <folder of the executable>/../share/<program>/ (installed or in the build tree).
QString resourceFolder(const QString &program = QString());

// $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_STATE_HOME, each falling back to its
// default under the home folder when unset or not absolute.
QString configHome();
QString dataHome();
QString cacheHome();
QString stateHome();

// $XDG_STATE_HOME/<program>/: files a program writes for itself (a bare log file name).
// Not created here.
QString stateFolder(const QString &program = QString());

// $TMPDIR when set and absolute, else /tmp/.
QString tempFolder();

// The file-system path of a Windows special folder given by its CSIDL number, without a
// trailing "/"; empty text for folders that have no counterpart here (printers, recycle bin,
// network, control panel...).
QString specialFolder(int csidl);

// The host name, trimmed; the login name of the user running the process, trimmed.
QString hostName();
QString loginName();

} // namespace platform
