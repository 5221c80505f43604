#pragma once
// Index records and the index file format.
//
// An index file is: the 14 characters "IndexFileStart" and the byte 0x1B; a signed 32-bit
// record count N; N records of (signed 32-bit path length L, L bytes of UTF-8 path, 8-byte
// IEEE double local date-time, the byte 'c'); the 12 characters "IndexFileEnd". Integers are
// little-endian. Bytes after the end marker are ignored.

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

struct TIndexFileItem
{
    QString Path;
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
    // Makes room for `more` further records.
    void Reserve(int more);
    // Appends the records of `other`, which is left empty.
    void TakeFrom(TIndexList &other);
    void Remove(TIndexFileItem *item);
    void Clear();

    // Visits the live records in list order. `f` may Remove the record it is given.
    template <typename F> void ForEach(F f)
    {
        const size_t n = m_items.size();
        for (size_t i = 0; i < n; ++i)
            if (TIndexFileItem *item = m_items[i])
                f(item);
        Compact();
    }
    template <typename F> void ForEach(F f) const
    {
        for (const TIndexFileItem *p : m_items)
            if (p)
                f(p);
    }

private:
    void Compact();

    // The records live in a pool that never moves them (a run holds pointers to them); the
    // list orders them. A removed record leaves a null here and an empty record in the pool.
    std::deque<TIndexFileItem> m_pool;
    std::vector<TIndexFileItem *> m_items; // null = removed
    QHash<QString, TIndexFileItem *> m_first;
    QHash<QString, int> m_extra; // how many further records share a path (rare)
    int m_count = 0;
    // A file's record is looked up several times in a row (its time, then its new entry).
    mutable TIndexFileItem *m_lastFound = nullptr;
};

enum class TIndexReadResult { Missing, Loaded, Damaged };

// Appends the records of the file at `path` to `list` (not cleared first). A damaged file
// leaves the records read before the damage in the list.
TIndexReadResult ReadIndexFile(const QString &path, TIndexList &list);
// Writes `list` to `path` through a temporary file in the same folder renamed over it, so a
// failed write never leaves a half-written index under the real name.
bool WriteIndexFile(const QString &path, const TIndexList &list);
