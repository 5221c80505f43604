#include "backup/execution/LogLines.h"

#include <QStringEncoder>

void TLogLines::append(const TLogItem &item) { append(item.Kind, item.Time, item.Text); }

void TLogLines::append(TLogKind kind, double time, const QString &text)
{
    // Encoded straight into the block: no string of its own for a line on its way in.
    QStringEncoder utf8(QStringEncoder::Utf8);
    const uint32_t space = uint32_t(utf8.requiredSpace(text.size()));
    if (space > BlockSize - m_used || m_blocks.empty()) {
        // A line that may be longer than a block gets a block of its own; the next line starts
        // a new one.
        const uint32_t size = space > BlockSize ? space : BlockSize;
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_used = 0;
    }
    char *start = m_blocks.back().get() + m_used;
    const uint32_t length = uint32_t(utf8.appendToBuffer(start, text) - start);
    m_lines.push_back(Line{time, uint32_t(m_blocks.size() - 1), m_used, length, kind});
    m_used = space > BlockSize ? BlockSize : m_used + length;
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
