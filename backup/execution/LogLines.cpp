#include "backup/execution/LogLines.h"

#include <cstring>

void TLogLines::append(const TLogItem &item)
{
    const QByteArray text = item.Text.toUtf8();
    const uint32_t length = uint32_t(text.size());
    if (length > BlockSize - m_used || m_blocks.empty()) {
        // A line longer than a block gets a block of its own; the next line starts a new one.
        const uint32_t size = length > BlockSize ? length : BlockSize;
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_used = 0;
    }
    std::memcpy(m_blocks.back().get() + m_used, text.constData(), length);
    m_lines.push_back(Line{item.Time, uint32_t(m_blocks.size() - 1), m_used, length, item.Kind});
    m_used = length > BlockSize ? BlockSize : m_used + length;
}

void TLogLines::clear()
{
    m_lines.clear();
    m_blocks.clear();
    m_used = BlockSize;
}

TLogItem TLogLines::at(qsizetype i) const
{
    const Line &line = m_lines[size_t(i)];
    return TLogItem{line.kind, line.time,
                    QString::fromUtf8(m_blocks[line.block].get() + line.offset, qsizetype(line.length))};
}
