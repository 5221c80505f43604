#include "backup/execution/IndexFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char StartMarker[] = "IndexFileStart\x1b"; // 15 bytes
const char EndMarker[] = "IndexFileEnd";         // 12 bytes

// Reads a file in blocks and hands out its bytes run by run: one read call per block, not per
// field, and no more held than a block (or one long run).
class TBlockReader
{
public:
    explicit TBlockReader(QFile &file)
        : m_file(file)
        , m_size(file.size())
    {
    }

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
        if (m_end > m_pos) // (an empty buffer has no data pointer to hand to memmove)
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
    QStringEncoder utf8(QStringEncoder::Utf8);
    QByteArray bytes(utf8.requiredSpace(path.size()), Qt::Uninitialized);
    bytes.truncate(utf8.appendToBuffer(bytes.data(), path) - bytes.constData());
    return AppendBytes(bytes, time);
}

TIndexFileItem *TIndexList::AppendBytes(QByteArrayView path, double time)
{
    if ((size_t(m_count) + 1) * 2 > m_table.size())
        Grow(size_t(m_count) + 1);
    const size_t hash = qHash(path);
    const size_t slot = Slot(path, hash);
    TIndexFileItem *item = &m_pool.emplace_back();
    m_items.push_back(item);
    item->Path = TIndexPath(Store(path), uint32_t(path.size()));
    item->Time = time;
    item->Slot = uint32_t(m_items.size() - 1);
    if (m_table[slot] == Empty)
        m_table[slot] = uint32_t(m_pool.size() - 1);
    else
        ++m_extra[path.toByteArray()];
    ++m_count;
    return item;
}

const char *TIndexList::Store(QByteArrayView path)
{
    const uint32_t length = uint32_t(path.size());
    if (length > BlockSize - m_used || m_blocks.empty()) {
        // A path longer than a block gets a block of its own; the next path starts a new one.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(std::max(length, BlockSize)));
        m_used = 0;
    }
    char *at = m_blocks.back().get() + m_used;
    if (length)
        std::memcpy(at, path.data(), length);
    m_used = length > BlockSize ? BlockSize : m_used + length;
    return at;
}

size_t TIndexList::Slot(QByteArrayView path, size_t hash) const
{
    const size_t mask = m_table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t at = m_table[i];
        if (at == Empty || m_pool[at].Path.Bytes() == path)
            return i;
    }
}

void TIndexList::Grow(size_t wanted)
{
    size_t size = 64;
    while (size < wanted * 2)
        size *= 2;
    if (size <= m_table.size())
        return;
    std::vector<uint32_t> old(size, Empty);
    old.swap(m_table);
    const size_t mask = size - 1;
    for (const uint32_t at : old) {
        if (at == Empty)
            continue;
        size_t i = qHash(m_pool[at].Path.Bytes()) & mask;
        while (m_table[i] != Empty)
            i = (i + 1) & mask;
        m_table[i] = at;
    }
}

TIndexFileItem *TIndexList::FindBytes(QByteArrayView path) const
{
    if (m_lastFound && m_lastFound->Path.Bytes() == path)
        return m_lastFound;
    if (m_table.empty())
        return nullptr;
    const uint32_t at = m_table[Slot(path, qHash(path))];
    if (at == Empty)
        return nullptr;
    m_lastFound = const_cast<TIndexFileItem *>(&m_pool[at]);
    return m_lastFound;
}

TIndexFileItem *TIndexList::Find(const QString &path) const
{
    // Encoded into a buffer kept between calls: a run looks up every file it meets.
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype space = utf8.requiredSpace(path.size());
    if (m_query.size() < space)
        m_query.resize(space);
    const char *end = utf8.appendToBuffer(m_query.data(), path);
    return FindBytes(QByteArrayView(m_query.constData(), end - m_query.constData()));
}

void TIndexList::TakeFrom(TIndexList &other)
{
    if (m_items.empty()) {
        std::swap(m_pool, other.m_pool);
        std::swap(m_items, other.m_items);
        std::swap(m_table, other.m_table);
        std::swap(m_extra, other.m_extra);
        std::swap(m_blocks, other.m_blocks);
        std::swap(m_used, other.m_used);
        std::swap(m_count, other.m_count);
        m_lastFound = nullptr;
    } else {
        Reserve(other.Count());
        other.ForEach([this](const TIndexFileItem *item) {
            AppendBytes(item->Path.Bytes(), item->Time)->Seen = item->Seen;
        });
    }
    other.Clear();
}

void TIndexList::Reserve(int more)
{
    if (more <= 0)
        return;
    m_items.reserve(m_items.size() + size_t(more));
    Grow(size_t(m_count) + size_t(more));
}

void TIndexList::Remove(TIndexFileItem *item)
{
    if (!item || item->Slot >= m_items.size() || m_items[item->Slot] != item)
        return;
    const QByteArray path = item->Path.Bytes().toByteArray();
    auto slot = m_items.begin() + ptrdiff_t(item->Slot);
    if (item == m_lastFound)
        m_lastFound = nullptr;
    *slot = nullptr;
    item->Path = TIndexPath(); // the pool keeps the record; its bytes stay in their block
    --m_count;
    const size_t mask = m_table.size() - 1;
    size_t at = qHash(QByteArrayView(path)) & mask;
    while (m_table[at] != Empty && &m_pool[m_table[at]] != item) {
        if (m_pool[m_table[at]].Path.Bytes() == path)
            break; // the first record is another one
        at = (at + 1) & mask;
    }
    const bool wasFirst = m_table[at] != Empty && &m_pool[m_table[at]] == item;
    auto extra = m_extra.find(path);
    if (wasFirst) {
        if (extra != m_extra.end()) {
            // Another record of the same path becomes the first one: the next in list order.
            for (auto it = slot; it != m_items.end(); ++it)
                if (*it && (*it)->Path.Bytes() == path) {
                    for (size_t p = 0; p < m_pool.size(); ++p)
                        if (&m_pool[p] == *it) {
                            m_table[at] = uint32_t(p);
                            break;
                        }
                    break;
                }
            if (--extra.value() == 0)
                m_extra.erase(extra);
        } else {
            Unlink(at);
        }
    } else if (extra != m_extra.end() && --extra.value() == 0) {
        m_extra.erase(extra);
    }
}

void TIndexList::Unlink(size_t at)
{
    // Linear probing without tombstones: the records after the hole that could sit in it move
    // back, so every record stays reachable from its home slot.
    const size_t mask = m_table.size() - 1;
    m_table[at] = Empty;
    for (size_t j = (at + 1) & mask; m_table[j] != Empty; j = (j + 1) & mask) {
        const size_t home = qHash(m_pool[m_table[j]].Path.Bytes()) & mask;
        const bool stays = at <= j ? (at < home && home <= j) : (at < home || home <= j);
        if (stays)
            continue;
        m_table[at] = m_table[j];
        m_table[j] = Empty;
        at = j;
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
    m_table.clear();
    m_extra.clear();
    m_blocks.clear();
    m_used = BlockSize;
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
        const QByteArrayView bytes(record, len);
        if (bytes.isValidUtf8())
            list.AppendBytes(bytes, time);
        else // read as text, as the path is used (odd bytes become U+FFFD)
            list.Append(QString::fromUtf8(bytes), time);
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
    // Runs write it into their own temporary folder, from where the storage copies it into
    // place. It replaces what is at `path` only once complete, but it is not forced to the disk:
    // a file lost in a crash is never read, and the sync took as long as the rest of the save.
    const QString partial = path + QStringLiteral(".part");
    QFile f(partial);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray buf;
    buf.reserve(1 << 16);
    buf.append(StartMarker, 15);
    char word[8];
    qToLittleEndian<int32_t>(list.Count(), word);
    buf.append(word, 4);
    bool ok = true;
    list.ForEach([&](const TIndexFileItem *item) {
        const QByteArrayView p = item->Path.Bytes();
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
    ok = ok && f.flush();
    f.close();
    ok = ok && f.error() == QFileDevice::NoError
         && ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        QFile::remove(partial);
    return ok;
}
