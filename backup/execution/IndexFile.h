#pragma once
// Index records and the index file format.
//
// An index file is: the 14 characters "IndexFileStart" and the byte 0x1B; a signed 32-bit
// record count N; N records of (signed 32-bit path length L, L bytes of UTF-8 path, 8-byte
// IEEE double local date-time, the byte 'c'); the 12 characters "IndexFileEnd". Integers are
// little-endian. Bytes after the end marker are ignored.

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The path of an index record: its UTF-8 bytes, kept in its list's shared blocks (a run holds
// a record for every file it has met, so a UTF-16 string and a hash node per record would
// cost more than the rest of the record). Reads as a QString where one is wanted; the text
// functions below decode it on each call.
class TIndexPath
{
public:
    TIndexPath() = default;
    TIndexPath(const char *data, uint32_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    QByteArrayView Bytes() const { return {m_data, qsizetype(m_size)}; }
    QString ToString() const { return QString::fromUtf8(m_data, qsizetype(m_size)); }
    operator QString() const { return ToString(); }
    bool isEmpty() const { return m_size == 0; }

    qsizetype lastIndexOf(QChar c) const { return ToString().lastIndexOf(c); }
    QString left(qsizetype n) const { return ToString().left(n); }
    QString mid(qsizetype pos) const { return ToString().mid(pos); }
    bool startsWith(const QString &s) const { return ToString().startsWith(s); }
    bool endsWith(QChar c) const { return ToString().endsWith(c); }
    bool operator==(const QString &s) const { return ToString() == s; }

private:
    const char *m_data = nullptr;
    uint32_t m_size = 0;
};

struct TIndexFileItem
{
    TIndexPath Path;
    double Time = 0;   // local date-time recorded for Path
    uint32_t Slot = 0; // position in its TIndexList (kept by the list)
    bool Seen = false; // met during this run; never stored
};

// The records of one side, in list order, with hashed look-up by exact path (the first
// record of a path wins, as a linear search would find it). Removal leaves a hole that is
// squeezed out later, so removing many records stays linear.
class TIndexList
{
public:
    TIndexList() = default;
    TIndexList(const TIndexList &) = delete;
    TIndexList &operator=(const TIndexList &) = delete;

    int Count() const { return m_count; }
    TIndexFileItem *Find(const QString &path) const;
    TIndexFileItem *Append(const QString &path, double time);
    // The same with the path as UTF-8 bytes (as an index file holds it).
    TIndexFileItem *AppendBytes(QByteArrayView path, double time);
    // Makes room for `more` further records.
    void Reserve(int more);
    // Appends the records of `other`, which is left empty.
    void TakeFrom(TIndexList &other);
    void Remove(TIndexFileItem *item);
    void Clear();

    // Visits the live records in list order. `f` may Remove the record it is given.
    template <typename F>
    void ForEach(F f)
    {
        const size_t n = m_items.size();
        for (size_t i = 0; i < n; ++i)
            if (TIndexFileItem *item = m_items[i])
                f(item);
        Compact();
    }
    template <typename F>
    void ForEach(F f) const
    {
        for (const TIndexFileItem *p : m_items)
            if (p)
                f(p);
    }

private:
    static constexpr uint32_t BlockSize = 256 * 1024;
    static constexpr uint32_t Empty = UINT32_MAX;

    TIndexFileItem *FindBytes(QByteArrayView path) const;
    // The table slot holding the first record of `path`, or the empty slot where it would go.
    size_t Slot(QByteArrayView path, size_t hash) const;
    const char *Store(QByteArrayView path);
    void Grow(size_t wanted);
    // Empties table slot `at` and closes the gap.
    void Unlink(size_t at);
    void Compact();

    // The records live in a pool that never moves them (a run holds pointers to them); the
    // list orders them. A removed record leaves a null here and an empty record in the pool.
    std::deque<TIndexFileItem> m_pool;
    std::vector<TIndexFileItem *> m_items; // null = removed
    // The first record of each path, by pool position: open addressing, linear probing, a
    // power of two in size and at most half full.
    std::vector<uint32_t> m_table;
    QHash<QByteArray, int> m_extra; // how many further records share a path (rare)
    std::vector<std::unique_ptr<char[]>> m_blocks;
    uint32_t m_used = BlockSize; // bytes used in the last block
    int m_count = 0;
    // A file's record is looked up several times in a row (its time, then its new entry).
    mutable TIndexFileItem *m_lastFound = nullptr;
    mutable QByteArray m_query; // the UTF-8 of the path looked up, reused
};

enum class TIndexReadResult { Missing, Loaded, Damaged };

// Appends the records of the file at `path` to `list` (not cleared first). A damaged file
// leaves the records read before the damage in the list.
TIndexReadResult ReadIndexFile(const QString &path, TIndexList &list);
// Writes `list` to `path` through a temporary file in the same folder renamed over it, so a
// failed write never leaves a half-written index under the real name. Not synced to the disk:
// it is meant for the run's temporary copy.
bool WriteIndexFile(const QString &path, const TIndexList &list);
