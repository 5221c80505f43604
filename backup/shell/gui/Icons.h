#pragma once
// The window program's icons: the desktop theme's icon of a name, else the bundled SVG of the
// same role in the resource folder's icons/, else a standard style icon.

#include <QIcon>

class TTask;

namespace Icons {
QIcon Themed(const char *themeName, const char *bundled);
QIcon Program();
// The task's icon (by its action) with its state drawn over the lower corner: running,
// paused, or in error (TTask::StateImageIndex).
QIcon ForTask(const TTask &task);
QIcon ForState(int stateImageIndex); // null for no state
} // namespace Icons
