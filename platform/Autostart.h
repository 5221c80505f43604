#pragma once
// Start with the user's session: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/brackenhold.desktop whose Exec runs the program with
// "/SYSTEMSTARTUP". Its existence is the only record of the choice.

#include <QString>

namespace platform {

QString AutostartEntryPath();
// Writes the entry for `programPath` atomically; false on failure.
bool AddRunValue(const QString &programPath);
bool RunValueExists();
bool RemoveRunValue();

} // namespace platform
