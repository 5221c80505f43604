/*
 * Supplies icons from the desktop theme or the bundled SVG files and composes the task icons.
 * Bundled is the base for the other functions and keeps each loaded icon by name. ForTask paints a
 * state icon over an action icon and caches the result by action and state, so the painting is
 * done once per combination.
 */
#include "backup/shell/gui/Icons.h"

#include "backup/tasks/Task.h"
#include "platform/Paths.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace Icons {

static QIcon Bundled(const char *name)
{
    static QHash<QString, QIcon> cache;
    const QString key = QString::fromLatin1(name);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QIcon(platform::resourceFolder(QStringLiteral("brackenhold"))
                                     + QLatin1String("icons/") + key + QLatin1String(".svg")));
    return *it;
}

QIcon Themed(const char *themeName, const char *bundled)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), Bundled(bundled));
}

QIcon Program() { return Bundled("brackenhold"); }

QIcon ForState(int state)
{
    switch (state) {
    case 3: return Bundled("state-running");
    case 4: return Bundled("state-paused");
    case 7: return Bundled("state-error");
    default: return QIcon();
    }
}

QIcon ForTask(const TTask &task)
{
    static const char *const base[] = {"task-backup", "task-sync", "task-move"};
    // An action outside the three names falls back to the first icon, which keeps the array index
    // in range.
    const int action = int(task.TaskAction) >= 0 && int(task.TaskAction) < 3 ? int(task.TaskAction) : 0;
    const int state = task.StateImageIndex();
    static QHash<int, QIcon> cache;
    // Adding 1 makes room for state -1: action 2 with state 3 gives 36, and action 2 without a
    // state gives 32.
    const int key = action * 16 + (state + 1);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QIcon result;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm = Bundled(base[action]).pixmap(size, size);
        if (state >= 0) {
            // The painter's scope ends before the pixmap is added to the icon, so painting is
            // finished by then.
            QPainter p(&pm);
            // The state covers five eighths of the side: at size 32 it is 20 pixels wide and
            // starts at 12, 12. A state without an icon draws nothing.
            const int s = size * 5 / 8;
            p.drawPixmap(size - s, size - s, ForState(state).pixmap(s, s));
        }
        result.addPixmap(pm);
    }
    cache.insert(key, result);
    return result;
}

} // namespace Icons
