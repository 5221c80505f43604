#pragma once
// The lines of a task's log kept in memory (for the log view and the finish e-mail), stored
// compactly: the texts as UTF-8 in large shared blocks, one small record per line. A run of a
// million files logs about a million lines; an object and a UTF-16 string per line would
// cost several times the memory of the files' own list.
//
// Consecutive lines mostly name files of one folder, so a line keeps only what differs from the
// line before it (the bytes after their common start); every RestartEvery-th line is kept
// whole, so that reading any line decodes at most that many.
//
// The oldest lines can be dropped from the front (the long-running program keeps only a bounded
// part of the earlier runs); the blocks no kept line needs any more are freed.

#include "backup/execution/TaskEvents.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

struct TLogItem
{
    TLogKind Kind = lkInfo;
    double Time = 0; // local date-time, days since 1899-12-30
    QString Text;    // the line text without task name and time
};

class TLogLines
{
public:
    void append(const TLogItem &item);
    void append(TLogKind kind, double time, const QString &text);
    void clear();
    // Drops the `n` oldest lines (all of them when `n` >= size()); the others keep their texts
    // and move down by `n`.
    void dropFront(qsizetype n);
    // How many lines were taken from the front since this was made, by dropFront() and clear():
    // line `i` now is the line appended as number dropped() + i. Lets a view that shows the
    // lines tell which of its rows went away.
    qint64 dropped() const { return m_dropped; }
    // The storage blocks held (what dropping lines gives back).
    qsizetype blockCount() const { return qsizetype(m_blocks.size()); }

    qsizetype size() const { return qsizetype(m_lines.size() - m_hidden); }
    bool isEmpty() const { return size() == 0; }
    // The line at `i` (0 <= i < size()), decoded.
    TLogItem at(qsizetype i) const;
    TLogItem last() const { return at(size() - 1); }

    class const_iterator
    {
    public:
        const_iterator(const TLogLines *lines, qsizetype i)
            : m_lines(lines)
            , m_i(i)
        {
        }
        TLogItem operator*() const { return m_lines->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_i != other.m_i; }

    private:
        const TLogLines *m_lines;
        qsizetype m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Line
    {
        double time;
        uint32_t block; // counted from the first block ever made (blocks dropped included)
        uint32_t offset;
        uint32_t length;      // of the bytes kept for this line
        uint32_t shared : 24; // leading bytes taken from the line before
        uint32_t kind : 8;
    };
    static constexpr uint32_t BlockSize = 256 * 1024;
    static constexpr size_t RestartEvery = 16;
    static constexpr uint32_t MaxShared = (1u << 24) - 1;

    // Appends the UTF-8 `bytes` of a line to the last block (a new one when it does not fit).
    void Store(Line &line, const char *bytes, uint32_t length);

    const char *BlockData(uint32_t block) const { return m_blocks[block - m_firstBlock].get(); }

    // Always starts with a line kept whole: after a drop that ends between restarts, the lines
    // from the last restart up to the first kept line stay as the first m_hidden records, only
    // to decode the lines after them.
    std::deque<Line> m_lines; // grows without copying what it holds, and frees from the front
    size_t m_hidden = 0;
    std::deque<std::unique_ptr<char[]>> m_blocks;
    uint32_t m_firstBlock = 0;   // the number of m_blocks.front()
    uint32_t m_used = BlockSize; // bytes used in the last block
    qint64 m_dropped = 0;
    QByteArray m_previous; // the last line's UTF-8, whole
    QByteArray m_current;  // the line being appended, encoded
};
