#pragma once
// The wizard's icons: the desktop theme's icon of a name, else the bundled SVG of the same role
// in the resource folder's icons/ (share/thimbleshorepro/icons/).

#include <QIcon>

namespace WizardIcons {
QIcon Themed(const char *themeName, const char *bundled);
QIcon Bundled(const char *name);
QIcon Program();
} // namespace WizardIcons
