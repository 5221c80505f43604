#include "platform/Autostart.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

QString AutostartEntryPath()
{
    return configHome() + QLatin1String("autostart/brackenhold.desktop");
}

// Desktop-entry Exec quoting: arguments with reserved characters are double-quoted, with
// '"', '`', '$' and '\' escaped by a backslash.
static QString execQuote(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needs = arg.isEmpty();
    for (QChar c : arg)
        needs = needs || reserved.contains(c);
    if (!needs)
        return arg;
    QString out = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    // Inside a desktop file string a backslash itself must be escaped once more.
    out += QLatin1Char('"');
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return out;
}

bool AddRunValue(const QString &programPath)
{
    const QString path = AutostartEntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Brackenhold\n"
                                        "Comment=Backup and synchronisation scheduler\n"
                                        "Exec=%1 /SYSTEMSTARTUP\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
                             .arg(execQuote(programPath));
    f.write(text.toUtf8());
    return f.commit();
}

bool RunValueExists()
{
    return QFile::exists(AutostartEntryPath());
}

bool RemoveRunValue()
{
    return QFile::remove(AutostartEntryPath()) || !QFile::exists(AutostartEntryPath());
}

} // namespace platform
