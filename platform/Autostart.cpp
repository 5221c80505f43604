/*
 * Starts the program at login through a desktop entry in the user's autostart folder; the entry's
 * existence is the only state, so adding, testing and removing all go through the same path.
 */
#include "platform/Autostart.h"

#include "platform/DesktopEntry.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

QString AutostartEntryPath() { return configHome() + QLatin1String("autostart/brackenhold.desktop"); }

bool AddRunValue(const QString &programPath)
{
    const QString path = AutostartEntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Writes to a temporary file that replaces the entry only on commit, which also reports an
    // earlier write error.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Brackenhold\n"
                       "Comment=Backup and synchronisation scheduler\n"
                       "Exec=%1 /SYSTEMSTARTUP\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
            .arg(desktopExecArgument(programPath));
    f.write(text.toUtf8());
    return f.commit();
}

bool RunValueExists() { return QFile::exists(AutostartEntryPath()); }

// An entry that was never there counts as removed.
bool RemoveRunValue() { return QFile::remove(AutostartEntryPath()) || !QFile::exists(AutostartEntryPath()); }

} // namespace platform
