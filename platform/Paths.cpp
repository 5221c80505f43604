/*
 * Works out where the program finds and keeps its files, from environment variables, the password
 * database and fixed defaults. The base folders come from xdgHome(), and the state and special
 * folders are built on top of them. Folder functions return a trailing slash so that names can be
 * appended directly, except specialFolder(), which returns paths without one. The paths are
 * computed anew on each call and are neither created nor checked for existence. The program name
 * is the one piece of shared state, guarded by a mutex.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSysInfo>
#include <QTextStream>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

QMutex g_nameMutex;
QString g_programName = QStringLiteral("brackenhold");

QString withSlash(QString path)
{
    // cleanPath() strips a trailing slash, so callers clean first and add it here. The root "/"
    // stays as it is.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The password entry of a user, read with the re-entrant call (any thread may ask).
bool userEntry(uid_t uid, QString *name, QString *home)
{
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    // An unknown user is not an error for getpwuid_r: it returns 0 and leaves the result pointer
    // null, hence both tests.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    if (name)
        *name = QString::fromLocal8Bit(entry.pw_name);
    if (home)
        *home = QString::fromLocal8Bit(entry.pw_dir);
    return true;
}

QString homeFolder()
{
    // HOME takes precedence over the password entry, and "/" is the last resort, so the result is
    // not empty.
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        userEntry(getuid(), nullptr, &home);
    return home.isEmpty() ? QStringLiteral("/") : withSlash(QDir::cleanPath(home));
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
QString xdgHome(const char *variable, const char *fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored, because its meaning would change with the working directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return withSlash(QDir::cleanPath(value));
    return withSlash(homeFolder() + QLatin1String(fallback));
}

// The user directories of user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop""), with their
// conventional defaults when the file or the line is missing.
QString userDir(const QString &name, const QString &fallback)
{
    const QString envName = QStringLiteral("XDG_%1_DIR").arg(name);
    // The environment is asked first, and the file is read just when it gives nothing. The first
    // matching line decides, with its surrounding quotes removed.
    QString value = qEnvironmentVariable(envName.toLatin1().constData());
    if (value.isEmpty()) {
        QFile file(configHome() + QLatin1String("user-dirs.dirs"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&file);
            while (!in.atEnd()) {
                const QString line = in.readLine().trimmed();
                if (line.startsWith(QLatin1Char('#')) || !line.startsWith(envName + QLatin1Char('=')))
                    continue;
                value = line.mid(envName.size() + 1).trimmed();
                if (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
                    && value.endsWith(QLatin1Char('"')))
                    value = value.mid(1, value.size() - 2);
                break;
            }
        }
    }
    const QString home = homeFolder();
    // Example: with home "/home/ann/", the value "$HOME/Desktop" becomes "/home/ann//Desktop", and
    // the final cleanPath() removes the double slash.
    if (value.startsWith(QLatin1String("$HOME")))
        value = home + value.mid(5);
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        value = home + fallback;
    return QDir::cleanPath(value);
}

QString noSlash(const QString &folder)
{
    // The size test keeps the root from becoming an empty string.
    return folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

} // namespace

QString programName()
{
    // The lock covers the copy into the return value, so a concurrent setProgramName() cannot
    // change the string midway.
    QMutexLocker lock(&g_nameMutex);
    return g_programName;
}

void setProgramName(const QString &name)
{
    QMutexLocker lock(&g_nameMutex);
    g_programName = name;
}

QString resourceFolder(const QString &program)
{
    const QString name = program.isEmpty() ? programName() : program;
    QString exeDir;
    // applicationDirPath() needs an application object. Before one exists, the link to the running
    // executable gives the same folder.
    if (QCoreApplication::instance()) {
        exeDir = QCoreApplication::applicationDirPath();
    } else {
        exeDir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    }
    // Example: an executable in "/opt/x/bin" with the name "demo" gives "/opt/x/share/demo/".
    return withSlash(QDir::cleanPath(exeDir + QLatin1String("/../share/") + name));
}

QString configHome() { return xdgHome("XDG_CONFIG_HOME", ".config"); }
QString dataHome() { return xdgHome("XDG_DATA_HOME", ".local/share"); }
QString cacheHome() { return xdgHome("XDG_CACHE_HOME", ".cache"); }
QString stateHome() { return xdgHome("XDG_STATE_HOME", ".local/state"); }

QString stateFolder(const QString &program)
{
    // stateHome() already ends in a slash, so the name follows directly.
    return stateHome() + (program.isEmpty() ? programName() : program) + QLatin1Char('/');
}

QString tempFolder()
{
    const QString value = qEnvironmentVariable("TMPDIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return withSlash(QDir::cleanPath(value));
    return QStringLiteral("/tmp/");
}

QString specialFolder(int csidl)
{
    // Several numbers share one folder where the desktop conventions here make no distinction. An
    // unlisted number gives an empty string, which callers must check before appending a name.
    switch (csidl) {
    case 0x00: // desktop
    case 0x10: // desktop directory
        return userDir(QStringLiteral("DESKTOP"), QStringLiteral("Desktop"));
    case 0x05: // personal (documents)
        return userDir(QStringLiteral("DOCUMENTS"), QStringLiteral("Documents"));
    case 0x15: // templates
        return userDir(QStringLiteral("TEMPLATES"), QStringLiteral("Templates"));
    case 0x0D: // my music
        return userDir(QStringLiteral("MUSIC"), QStringLiteral("Music"));
    case 0x27: // my pictures
        return userDir(QStringLiteral("PICTURES"), QStringLiteral("Pictures"));
    case 0x0E: // my video
        return userDir(QStringLiteral("VIDEOS"), QStringLiteral("Videos"));
    case 0x1A: // application data
        return noSlash(configHome());
    case 0x07: // startup
    case 0x1D: // non-localised startup
        return configHome() + QLatin1String("autostart");
    case 0x02: // programs
    case 0x0B: // start menu
        return dataHome() + QLatin1String("applications");
    case 0x14: // fonts
        return dataHome() + QLatin1String("fonts");
    case 0x20: // internet cache
        return noSlash(cacheHome());
    default: return QString();
    }
}

QString hostName() { return QSysInfo::machineHostName().trimmed(); }

QString loginName()
{
    QString name;
    // Uses the effective user, whereas homeFolder() looks up the real one. USER is consulted just
    // when the lookup fails, as it can be set to anything.
    if (userEntry(geteuid(), &name, nullptr))
        return name.trimmed();
    return qEnvironmentVariable("USER").trimmed();
}

} // namespace platform
