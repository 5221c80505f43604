#pragma once
// Small helpers shared by the task, filter and schedule-item persistence: enumeration names,
// numbered list sub-keys and absolute key paths.

#include <QString>
#include <QStringList>

#include <cstddef>

class TSafeRegistry;

namespace taskreg {

// Index of `text` in `names` (exact, case-sensitive), or -1.
template <std::size_t N>
int EnumIndex(const QString &text, const char *const (&names)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i]))
            return int(i);
    }
    return -1;
}

// `key` as an absolute path ("\A\B").
QString Absolute(const QString &key);
QString Join(const QString &key, const QString &sub);

// Opens `key` read-only; when it is missing no key stays open, so every read gives its default.
bool OpenForRead(TSafeRegistry &reg, const QString &key);
// Opens `key`, creating it, and deletes every sub-key it has (a list about to be rewritten).
bool OpenListForWrite(TSafeRegistry &reg, const QString &key);
// The sub-key names of `key` in list order: numeric names ascending (1, 2, ... 10, 11), any
// other name after them in the order listed.
QStringList ListItemKeys(TSafeRegistry &reg, const QString &key);

} // namespace taskreg
