#include "backup/execution/LogLines.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>

void TLogLines::append(const TLogItem &item) { append(item.Kind, item.Time, item.Text); }

void TLogLines::append(TLogKind kind, double time, const QString &text)
{
    // Encoded into a buffer kept from line to line: no allocation per line once it is large
    // enough.
    QStringEncoder utf8(QStringEncoder::Utf8);
    m_current.resize(utf8.requiredSpace(text.size()));
    m_current.resize(utf8.appendToBuffer(m_current.data(), text) - m_current.data());
    const char *now = m_current.constData();
    const char *before = m_previous.constData();
    qsizetype shared = 0;
    if (m_lines.size() % RestartEvery != 0) {
        const qsizetype limit = std::min({m_current.size(), m_previous.size(), qsizetype(MaxShared)});
        while (shared < limit && now[shared] == before[shared])
            ++shared;
    }
    Line line = {};
    line.time = time;
    line.shared = uint32_t(shared);
    line.kind = kind;
    Store(line, now + shared, uint32_t(m_current.size() - shared));
    m_lines.push_back(line);
    m_previous.swap(m_current);
}

void TLogLines::Store(Line &line, const char *bytes, uint32_t length)
{
    if (length > BlockSize - m_used || m_blocks.empty()) {
        // A line longer than a block gets a block of its own; the next line starts a new one.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(std::max(length, BlockSize)));
        m_used = 0;
    }
    std::memcpy(m_blocks.back().get() + m_used, bytes, length);
    line.block = m_firstBlock + uint32_t(m_blocks.size() - 1);
    line.offset = m_used;
    line.length = length;
    m_used = length > BlockSize ? BlockSize : m_used + length;
}

void TLogLines::clear()
{
    m_dropped += size();
    m_lines.clear();
    m_hidden = 0;
    m_blocks.clear();
    m_firstBlock = 0;
    m_used = BlockSize;
    m_previous.clear();
    m_current.clear();
}

void TLogLines::dropFront(qsizetype n)
{
    if (n <= 0)
        return;
    if (n >= size()) {
        clear();
        return;
    }
    // The records before the restart at or before the new first line go; those from there on
    // stay (the first m_hidden of them only to decode what follows). The front record is still
    // kept whole and the deque's length still counts restarts, so append() needs no change.
    const size_t first = m_hidden + size_t(n);
    const size_t restart = first - first % RestartEvery;
    m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(restart));
    m_hidden = first - restart;
    m_dropped += n;
    // Lines are stored in order, so no kept line uses a block before the front record's.
    while (m_firstBlock < m_lines.front().block) {
        m_blocks.pop_front();
        ++m_firstBlock;
    }
}

TLogItem TLogLines::at(qsizetype i) const
{
    // From the last line kept whole up to line i, each line's own bytes after what it shares.
    const size_t k = m_hidden + size_t(i);
    QByteArray utf8;
    for (size_t j = k - k % RestartEvery; j <= k; ++j) {
        const Line &line = m_lines[j];
        utf8.truncate(line.shared);
        utf8.append(BlockData(line.block) + line.offset, qsizetype(line.length));
    }
    const Line &line = m_lines[k];
    return TLogItem{TLogKind(line.kind), line.time, QString::fromUtf8(utf8)};
}
