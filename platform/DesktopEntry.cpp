/*
 * Builds desktop-file values by escaping in layers: quoting for the Exec command line first, then
 * field codes, then the string escapes of the file itself. A reader undoes the layers in reverse,
 * so their order matters.
 */
#include "platform/DesktopEntry.h"

namespace platform {

QString desktopExecArgument(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs its quotes, or it would vanish between the spaces of the joined
    // line.
    bool needs = arg.isEmpty();
    for (QChar c : arg)
        needs = needs || reserved.contains(c);
    QString out;
    if (needs) {
        out = QStringLiteral("\"");
        for (QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    } else {
        out = arg;
    }
    // Field codes start with '%': a literal one is doubled.
    out.replace(QLatin1String("%"), QLatin1String("%%"));
    // Inside a desktop file string a backslash itself is escaped once more.
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    // Comes after the doubling of backslashes, which would otherwise double the one added here.
    // For example, a$b is first quoted as "a\$b" and ends as "a\\$b".
    out.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return out;
}

QString desktopExecLine(const QString &program, const QStringList &arguments)
{
    QStringList parts{desktopExecArgument(program)};
    for (const QString &a : arguments)
        parts << desktopExecArgument(a);
    return parts.join(QLatin1Char(' '));
}

QString desktopStringValue(const QString &value)
{
    QString out = value;
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    out.replace(QLatin1String("\n"), QLatin1String("\\n"));
    out.replace(QLatin1String("\r"), QLatin1String("\\r"));
    out.replace(QLatin1String("\t"), QLatin1String("\\t"));
    return out;
}

} // namespace platform
