/*
 * Keeps distinct paths, each known by the number of its record, given in order of arrival. A path
 * is hashed as UTF-8, and linear probing in the table leads to its record, whose bytes lie in a
 * shared block. The table holds nothing but record numbers, so it can be rebuilt from the records.
 */
#include "backup/execution/FilesList.h"

#include <QHashFunctions>

#include <cstring>

namespace {

uint32_t hashOf(QByteArrayView bytes) { return uint32_t(qHash(bytes, 0x9e3779b9u)); }

} // namespace

QByteArrayView TFilesList::Bytes(const Record &r) const
{
    return QByteArrayView(m_blocks[r.block].get() + r.offset, qsizetype(r.length));
}

// Needs a non-empty table. The mask wraps the probe because the size is a power of two, and the
// loop ends because at least half the slots stay Empty.
size_t TFilesList::Slot(QByteArrayView bytes, uint32_t hash) const
{
    const size_t mask = m_table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t n = m_table[i];
        if (n == Empty)
            return i;
        const Record &r = m_records[n];
        if (r.hash == hash && Bytes(r) == bytes)
            return i;
    }
}

void TFilesList::Grow(size_t wanted)
{
    size_t size = 64;
    while (size < wanted * 2)
        size *= 2;
    if (size <= m_table.size())
        return;
    // Slots depend on the table size, so the records are placed anew: 33 wanted paths need 66
    // slots and get 128.
    m_table.assign(size, Empty);
    for (uint32_t n = 0; n < m_records.size(); ++n)
        m_table[Slot(Bytes(m_records[n]), m_records[n].hash)] = n;
}

int TFilesList::IndexOf(const QString &path) const
{
    if (m_table.empty())
        return -1;
    const QByteArray bytes = path.toUtf8();
    const uint32_t n = m_table[Slot(bytes, hashOf(bytes))];
    return n == Empty ? -1 : int(n);
}

int TFilesList::FileAdd(const QString &path)
{
    const QByteArray bytes = path.toUtf8();
    const uint32_t hash = hashOf(bytes);
    // Growing comes before the probe, since a rebuild would make the found slot stale.
    if (m_table.size() < (m_records.size() + 1) * 2)
        Grow(m_records.size() + 1);
    const size_t slot = Slot(bytes, hash);
    if (m_table[slot] != Empty)
        return int(m_table[slot]);
    const uint32_t length = uint32_t(bytes.size());
    // The second test gives an empty path, whose length 0 fits anywhere, a block to point into.
    if (length > BlockSize - m_used || m_blocks.empty()) {
        // A path longer than a block gets a block of its own.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(length > BlockSize ? length : BlockSize));
        m_used = 0;
    }
    std::memcpy(m_blocks.back().get() + m_used, bytes.constData(), length);
    m_records.push_back(Record{uint32_t(m_blocks.size() - 1), m_used, length, hash});
    // An oversized block counts as full, so the next non-empty path opens a new one.
    m_used = length > BlockSize ? BlockSize : m_used + length;
    m_table[slot] = uint32_t(m_records.size() - 1);
    return int(m_records.size() - 1);
}

QString TFilesList::At(int i) const { return QString::fromUtf8(Bytes(m_records.at(size_t(i)))); }

QStringList TFilesList::Paths() const
{
    QStringList paths;
    paths.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        paths.append(At(i));
    return paths;
}

void TFilesList::Clear()
{
    m_records.clear();
    m_blocks.clear();
    m_used = BlockSize;
    m_table.clear();
}

void TFilesList::Reserve(int count)
{
    if (count <= 0)
        return;
    m_records.reserve(size_t(count));
    Grow(size_t(count));
}
