#include "backup/execution/IndexFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char StartMarker[] = "IndexFileStart\x1b"; // 15 bytes
const char EndMarker[] = "IndexFileEnd";          // 12 bytes

// Reads a file in blocks and hands out its bytes run by run: one read call per block, not per
// field, and no more held than a block (or one long run).
class TBlockReader
{
public:
    explicit TBlockReader(QFile &file) : m_file(file), m_size(file.size()) {}

    // The next `n` bytes (valid until the next call), or nullptr when the file ends first.
    const char *Take(qint64 n)
    {
        if (m_end - m_pos < n && !Fill(n))
            return nullptr;
        const char *run = m_buf.data() + m_pos;
        m_pos += n;
        m_taken += n;
        return run;
    }
    // Bytes of the file (as it was opened) not handed out yet.
    qint64 Left() const { return m_size - m_taken; }

private:
    bool Fill(qint64 n)
    {
        constexpr qint64 Block = 256 * 1024;
        std::memmove(m_buf.data(), m_buf.data() + m_pos, size_t(m_end - m_pos));
        m_end -= m_pos;
        m_pos = 0;
        if (qint64(m_buf.size()) < std::max(n, Block))
            m_buf.resize(size_t(std::max(n, Block)));
        while (m_end < n) {
            const qint64 got = m_file.read(m_buf.data() + m_end, qint64(m_buf.size()) - m_end);
            if (got <= 0)
                return false;
            m_end += got;
        }
        return true;
    }

    QFile &m_file;
    const qint64 m_size;
    qint64 m_taken = 0;
    std::vector<char> m_buf;
    qint64 m_pos = 0;
    qint64 m_end = 0;
};

} // namespace

TIndexFileItem *TIndexList::Append(const QString &path, double time)
{
    TIndexFileItem *item = &m_pool.emplace_back();
    m_items.push_back(item);
    item->Path = path;
    item->Time = time;
    item->Slot = uint32_t(m_items.size() - 1);
    TIndexFileItem *&first = m_first[path];
    if (!first)
        first = item;
    else
        ++m_extra[path];
    ++m_count;
    return item;
}

TIndexFileItem *TIndexList::Find(const QString &path) const
{
    if (m_lastFound && m_lastFound->Path == path)
        return m_lastFound;
    TIndexFileItem *item = m_first.value(path, nullptr);
    if (item)
        m_lastFound = item;
    return item;
}

void TIndexList::TakeFrom(TIndexList &other)
{
    if (m_items.empty()) {
        std::swap(m_pool, other.m_pool);
        std::swap(m_items, other.m_items);
        std::swap(m_first, other.m_first);
        std::swap(m_extra, other.m_extra);
        std::swap(m_count, other.m_count);
        m_lastFound = nullptr;
    } else {
        Reserve(other.Count());
        other.ForEach([this](const TIndexFileItem *item) { Append(item->Path, item->Time)->Seen = item->Seen; });
    }
    other.Clear();
}

void TIndexList::Reserve(int more)
{
    if (more <= 0)
        return;
    m_items.reserve(m_items.size() + size_t(more));
    m_first.reserve(m_first.size() + more);
}

void TIndexList::Remove(TIndexFileItem *item)
{
    if (!item)
        return;
    const QString path = item->Path;
    if (item->Slot >= m_items.size() || m_items[item->Slot] != item)
        return;
    auto slot = m_items.begin() + ptrdiff_t(item->Slot);
    if (item == m_lastFound)
        m_lastFound = nullptr;
    const bool wasFirst = m_first.value(path) == item;
    *slot = nullptr;
    item->Path = QString(); // the pool keeps the record, not its path
    --m_count;
    auto extra = m_extra.find(path);
    if (wasFirst) {
        m_first.remove(path);
        if (extra != m_extra.end()) {
            // Another record of the same path becomes the first one.
            for (auto it = slot; it != m_items.end(); ++it)
                if (*it && (*it)->Path == path) {
                    m_first.insert(path, *it);
                    break;
                }
            if (--extra.value() == 0)
                m_extra.erase(extra);
        }
    } else if (extra != m_extra.end() && --extra.value() == 0) {
        m_extra.erase(extra);
    }
}

void TIndexList::Compact()
{
    if (size_t(m_count) == m_items.size())
        return;
    std::erase_if(m_items, [](const TIndexFileItem *p) { return !p; });
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->Slot = uint32_t(i);
}

void TIndexList::Clear()
{
    m_lastFound = nullptr;
    m_items.clear();
    m_pool.clear();
    m_first.clear();
    m_extra.clear();
    m_count = 0;
}

TIndexReadResult ReadIndexFile(const QString &path, TIndexList &list)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return TIndexReadResult::Missing;
    TBlockReader in(f);
    const char *marker = in.Take(15);
    if (!marker || std::memcmp(marker, StartMarker, 15) != 0)
        return TIndexReadResult::Damaged;
    const char *word = in.Take(4);
    if (!word)
        return TIndexReadResult::Damaged;
    const int32_t count = qFromLittleEndian<int32_t>(word);
    if (count < 0)
        return TIndexReadResult::Damaged;
    // The count is the file's word: room only for as many records as its bytes can hold.
    constexpr qint64 MinRecord = 4 + 8 + 1;
    list.Reserve(int(std::min<qint64>(count, in.Left() / MinRecord)));
    for (int32_t i = 0; i < count; ++i) {
        if (!(word = in.Take(4)))
            return TIndexReadResult::Damaged;
        const int32_t len = qFromLittleEndian<int32_t>(word);
        if (len < 0 || len > in.Left())
            return TIndexReadResult::Damaged;
        const char *record = in.Take(qint64(len) + 8); // path and time
        if (!record)
            return TIndexReadResult::Damaged;
        double time;
        const uint64_t bits = qFromLittleEndian<uint64_t>(record + len);
        std::memcpy(&time, &bits, 8);
        list.Append(QString::fromUtf8(record, len), time);
        const char *separator = in.Take(1);
        if (!separator || *separator != 'c')
            return TIndexReadResult::Damaged;
    }
    const char *end = in.Take(12);
    if (!end || std::memcmp(end, EndMarker, 12) != 0)
        return TIndexReadResult::Damaged;
    return TIndexReadResult::Loaded;
}

bool WriteIndexFile(const QString &path, const TIndexList &list)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray buf;
    buf.reserve(1 << 16);
    buf.append(StartMarker, 15);
    char word[8];
    qToLittleEndian<int32_t>(list.Count(), word);
    buf.append(word, 4);
    bool ok = true;
    list.ForEach([&](const TIndexFileItem *item) {
        const QByteArray p = item->Path.toUtf8();
        qToLittleEndian<int32_t>(int32_t(p.size()), word);
        buf.append(word, 4);
        buf.append(p);
        uint64_t bits;
        std::memcpy(&bits, &item->Time, 8);
        qToLittleEndian<uint64_t>(bits, word);
        buf.append(word, 8);
        buf.append('c');
        if (buf.size() > (1 << 16)) {
            ok = ok && f.write(buf) == buf.size();
            buf.clear();
        }
    });
    buf.append(EndMarker, 12);
    ok = ok && f.write(buf) == buf.size();
    if (!ok) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
