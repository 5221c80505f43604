/*
 * Looks up icons by name in the desktop theme, with SVG files from the resource folder as the
 * fallback.
 */
#include "recovery/gui/WizardIcons.h"

#include "platform/Paths.h"

#include <QHash>

namespace WizardIcons {

QIcon Bundled(const char *name)
{
    // Each name is loaded once and shared afterwards.
    static QHash<QString, QIcon> cache;
    const QString key = QString::fromLatin1(name);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QIcon(platform::resourceFolder(QStringLiteral("thimbleshorepro"))
                                     + QLatin1String("icons/") + key + QLatin1String(".svg")));
    return *it;
}

QIcon Themed(const char *themeName, const char *bundled)
{
    // The fallback is an argument, so Bundled runs even when the theme has the icon.
    return QIcon::fromTheme(QString::fromLatin1(themeName), Bundled(bundled));
}

QIcon Program() { return Themed("thimbleshorepro", "thimbleshorepro"); }

} // namespace WizardIcons
