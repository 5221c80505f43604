#pragma once
// The values of one key as the store holds them: in creation order, found by name without
// regard to case (the case of the first writing is kept), in the form of their database record.
//
// A save writes hundreds of values to each key. The values are held as the record itself (one
// row per key on disk) plus a small index: a write appends a few bytes, allocates nothing per
// value for the usual ASCII names, and the commit writes the record as it stands.

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class RegistryKeyValues
{
public:
    qsizetype size() const { return qsizetype(m_order.size()); }

    std::optional<RegValue> find(QStringView name) const;
    // Every value in creation order.
    QList<RegValue> list() const;
    // Bytes held, roughly.
    qsizetype footprint() const
    {
        return m_rec.capacity()
               + qsizetype(m_order.capacity() * sizeof(uint32_t) + m_slots.capacity() * sizeof(Slot))
               + qsizetype(sizeof *this);
    }
    // Replacing a value keeps its place and the case of its first writing, as a value
    // replaced on the original platform does; a new one goes last.
    void set(QStringView name, uint32_t type, const char *data, qsizetype size);
    // The same for text, stored as UTF-8.
    void setText(QStringView name, uint32_t type, QStringView text);
    bool remove(QStringView name);

    // The record: a format byte, then per value its UTF-8 name, type and bytes, each
    // length-prefixed.
    const QByteArray &record();
    // Fills an empty object from a record; false (keeping the values before the damage)
    // when the record is damaged.
    bool load(const char *data, qsizetype size);

    bool dirty = false;

private:
    struct Slot
    {
        int32_t pos; // index into m_order, -1 when empty
        uint32_t hash;
    };
    struct Entry;

    static uint32_t hashName(QStringView name, bool *ascii = nullptr);
    static uint32_t hashUtf8(const char *name, qsizetype size);
    Entry entryAt(uint32_t offset) const;
    int indexOf(QStringView name, uint32_t hash) const;
    int indexOfUtf8(const char *name, qsizetype size, uint32_t hash) const;
    void addSlot(int32_t pos, uint32_t hash);
    void rebuildIndex();
    void changed();
    void beginEntry(QStringView name, const char *nameUtf8, qsizetype nameSize);

    QByteArray m_rec;              // format byte and entries; may hold replaced entries
    std::vector<uint32_t> m_order; // offsets of the live entries in creation order
    std::vector<Slot> m_slots;     // open addressing over m_order
    bool m_compact = true;         // m_rec holds exactly the entries of m_order, in order
};

} // namespace platform
