#pragma once
// The lines of a task's log kept in memory (for the log view and the finish e-mail), stored
// compactly: the texts as UTF-8 in large shared blocks, one small record per line. A run of a
// million files logs about a million lines; an object and a UTF-16 string per line would
// cost several times the memory of the files' own list.

#include "backup/execution/TaskEvents.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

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

    qsizetype size() const { return qsizetype(m_lines.size()); }
    bool isEmpty() const { return m_lines.empty(); }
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
        uint32_t block;
        uint32_t offset;
        uint32_t length;
        TLogKind kind;
    };
    static constexpr uint32_t BlockSize = 256 * 1024;

    std::deque<Line> m_lines; // grows without copying what it holds
    std::vector<std::unique_ptr<char[]>> m_blocks;
    uint32_t m_used = BlockSize; // bytes used in the last block
};
