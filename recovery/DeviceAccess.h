#pragma once
// Why the user cannot read a device: the right that is missing, said plainly.

#include <QString>

// "" when `path` can be read; otherwise what is missing and how to get it.
QString MissingReadRight(const QString &path);
// The message for a device owned by `owner`:`group` with permission bits `mode` (octal, e.g. 0660).
QString MissingReadRightText(const QString &path, const QString &owner, const QString &group, unsigned mode);
