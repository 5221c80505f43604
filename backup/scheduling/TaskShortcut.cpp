/*
 * Builds desktop entries that launch a task and writes them to a chosen folder. CreateTaskShortcut
 * does the writing: it gets the file name from ShortcutFileName and the contents from
 * ShortcutText, which embeds the command from TaskStartCommand, so the entry starts the task by
 * its ID and not by its name.
 */
#include "backup/scheduling/TaskShortcut.h"

#include "backup/scheduling/TaskStartCommand.h"
#include "backup/tasks/Task.h"
#include "common/Language.h"
#include "platform/DesktopEntry.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString ShortcutFolderPath(TShortcutFolder folder, const QString &other)
{
    switch (folder) {
    case TShortcutFolder::Desktop: return platform::specialFolder(0x00);
    case TShortcutFolder::StartMenu: return platform::specialFolder(0x0B);
    case TShortcutFolder::Autorun: return platform::specialFolder(0x07);
    case TShortcutFolder::Programs: return platform::specialFolder(0x02);
    case TShortcutFolder::Other: return other.trimmed();
    }
    return QString();
}

QString DefaultShortcutName(const TTask &task)
{
    return QString(LangStr(QStringLiteral("Start"), QStringLiteral("strStart")) + QLatin1Char(' ')
                   + task.Name)
        .trimmed();
}

// The result can be empty, for example for ".hidden" or "reports/", and CreateTaskShortcut then
// refuses the name. "Jobs/Daily.full" gives "Daily.desktop".
QString ShortcutFileName(const QString &name)
{
    QString base = name.trimmed();
    base = base.mid(base.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0)
        base.truncate(dot);
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral(".desktop");
}

QString ShortcutText(const TTask &task, const QString &name, bool exitWhenIdle)
{
    const TTaskStartCommand c = TaskStartCommand(task.ID, exitWhenIdle, false);
    // The four values go in through one arg() call, which replaces the markers in a single pass; a
    // "%2" inside a task name therefore stays as text.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Exec=%3\n"
                          "Path=%4\n"
                          "Terminal=false\n")
        .arg(platform::desktopStringValue(name.trimmed()),
             platform::desktopStringValue(QStringLiteral("Runs the Brackenhold task \"%1\"").arg(task.Name)),
             platform::desktopExecLine(c.program, c.arguments),
             platform::desktopStringValue(c.workingFolder));
}

bool CreateTaskShortcut(const TTask &task, const QString &name, const QString &folder, bool exitWhenIdle,
                        QString *path, QString *error)
{
    // `path` must not be null, nor `error` when a step fails. An empty `path` with a true result
    // means that no folder was given.
    path->clear();
    QString dir = folder.trimmed();
    if (dir.isEmpty())
        return true;
    const QString file = ShortcutFileName(name);
    if (file.isEmpty()) {
        *error = QStringLiteral("the shortcut needs a name");
        return false;
    }
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot make the folder %1").arg(dir);
        return false;
    }
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString target = dir + file;
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(target, f.errorString());
        return false;
    }
    // The result is not tested here, because commit() also fails after an earlier write error.
    // Until it succeeds, a shortcut already at `target` keeps its old contents.
    f.write(ShortcutText(task, name, exitWhenIdle).toUtf8());
    if (!f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(target, f.errorString());
        return false;
    }
    // Desktops start only entries that are marked executable.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeUser);
    *path = target;
    return true;
}
