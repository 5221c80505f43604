#pragma once
// Small helpers shared by the task, filter and schedule-item persistence: enumeration names,
// numbered list sub-keys and absolute key paths.

#include "platform/RegistryStore.h"

#include <QHash>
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
// Opens `key`, creating it, for a list of `count` items about to be written to the sub-keys
// "1" ... "count": every other sub-key is deleted, so no stale item survives. The item keys
// that stay are rewritten value by value.
bool OpenListForWrite(TSafeRegistry &reg, const QString &key, int count);
// The sub-key names of `key` in list order: numeric names ascending (1, 2, ... 10, 11), any
// other name after them in the order listed.
QStringList ListItemKeys(TSafeRegistry &reg, const QString &key);

// The values of one key, read from the store in one query and answered by the reading rules
// of TSafeRegistry: a missing value, one of another registry type or of the wrong size gives
// the default. Loading a task this way asks the store once per key instead of once per value.
class KeyReader
{
public:
    explicit KeyReader(TSafeRegistry &reg)
        : m_reg(reg)
    {
    }
    // Reads every value of `key`; a missing key leaves no values.
    void Load(const QString &key);
    // The values of the key open in the registry object (none when no key is open).
    void LoadOpenKey();

    bool ReadBool(const QString &name, bool def) const;
    int32_t ReadInteger(const QString &name, int32_t def) const;
    QString ReadString(const QString &name, const QString &def) const;
    double ReadDateTime(const QString &name, double def) const;
    int ReadBinaryData(const QString &name, void *buffer, int bufSize) const;
    QString ReadPassword(const QString &name, const QString &def) const;
    const platform::RegValue *Find(const QString &name) const;
    TSafeRegistry &Registry() const { return m_reg; }

private:
    TSafeRegistry &m_reg;
    QList<platform::RegValue> m_values;
    QHash<QString, int> m_index; // lower-case name -> position
};

// Writes the values of one key through a TSafeRegistry, skipping values whose stored form is
// already the one about to be written (same registry type and bytes; for passwords, the same
// password however it is stored). Saving an unchanged task then costs one read per key.
class KeyWriter
{
public:
    explicit KeyWriter(TSafeRegistry &reg)
        : m_reg(reg)
        , m_current(reg)
    {
    }
    // Opens `key` for writing (creating it); false leaves no key open and writes do nothing.
    bool Open(const QString &key);
    // Writes into the key already open in the registry object.
    void UseOpenKey();

    void WriteBool(const QString &name, bool value);
    void WriteInteger(const QString &name, int32_t value);
    void WriteString(const QString &name, const QString &value);
    void WriteDateTime(const QString &name, double value);
    void WriteBinaryData(const QString &name, const void *buffer, int size);
    void WritePassword(const QString &name, const QString &value);
    TSafeRegistry &Registry() const { return m_reg; }

private:
    bool Same(const QString &name, uint32_t type, const QByteArray &data) const;

    TSafeRegistry &m_reg;
    KeyReader m_current;
};

} // namespace taskreg
