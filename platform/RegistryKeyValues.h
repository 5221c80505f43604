#pragma once
// The values of one key as the store holds them: in creation order, found by name without
// regard to case (the case written is kept), and packed into one record per key on disk.
//
// A save writes hundreds of values to each key; keeping a key's values together costs one
// database row per key instead of one per value, and the in-memory index answers look-ups
// without allocating for the usual ASCII names.

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace platform {

class RegistryKeyValues
{
public:
    const QList<RegValue> &list() const { return m_values; }
    qsizetype size() const { return m_values.size(); }

    const RegValue *find(QStringView name) const;
    // Replacing a value keeps its place and the case of its first writing, as a value
    // replaced on the original platform does; a new one goes last.
    void set(const QString &name, uint32_t type, const char *data, qsizetype size);
    void set(const QString &name, uint32_t type, const QByteArray &data);
    bool remove(QStringView name);

    // The record form: a format byte, then per value its UTF-8 name, type and bytes, each
    // length-prefixed. Appends to `out`.
    void encode(QByteArray &out) const;
    // Fills an empty object from a record; false (keeping what was read before the damage)
    // when the record is damaged.
    bool decode(const char *data, qsizetype size);
    // Adds a value known to be absent (migration, decoding).
    void append(RegValue value);

    bool dirty = false;

private:
    static size_t hashName(QStringView name);
    int indexOf(QStringView name, size_t hash) const;
    void index(int pos, size_t hash);
    void rebuildIndex();

    QList<RegValue> m_values;
    std::vector<int> m_slots;  // open addressing, positions in m_values, -1 empty
};

} // namespace platform
