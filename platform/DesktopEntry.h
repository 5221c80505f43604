#pragma once
// Pieces of freedesktop desktop entries (.desktop files).

#include <QString>
#include <QStringList>

namespace platform {

// One argument of an Exec key: double-quoted with '"', '`', '$' and '\' escaped when it has a
// reserved character, '%' doubled, and the whole escaped once more as a desktop-file string.
QString desktopExecArgument(const QString &arg);
// A whole Exec value for `program` and `arguments`.
QString desktopExecLine(const QString &program, const QStringList &arguments);
// A plain string value (Name, Comment): backslashes, line breaks and tabs escaped.
QString desktopStringValue(const QString &value);

} // namespace platform
