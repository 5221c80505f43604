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
    line.block = uint32_t(m_blocks.size() - 1);
    line.offset = m_used;
    line.length = length;
    m_used = length > BlockSize ? BlockSize : m_used + length;
}

void TLogLines::clear()
{
    m_lines.clear();
    m_blocks.clear();
    m_used = BlockSize;
    m_previous.clear();
    m_current.clear();
}

TLogItem TLogLines::at(qsizetype i) const
{
    // From the last line kept whole up to line i, each line's own bytes after what it shares.
    QByteArray utf8;
    for (size_t j = size_t(i) - size_t(i) % RestartEvery; j <= size_t(i); ++j) {
        const Line &line = m_lines[j];
        utf8.truncate(line.shared);
        utf8.append(m_blocks[line.block].get() + line.offset, qsizetype(line.length));
    }
    const Line &line = m_lines[size_t(i)];
    return TLogItem{TLogKind(line.kind), line.time, QString::fromUtf8(utf8)};
}
