#include "backup/execution/IndexFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

const char StartMarker[] = "IndexFileStart\x1b"; // 15 bytes
const char EndMarker[] = "IndexFileEnd";          // 12 bytes

} // namespace

TIndexFileItem *TIndexList::Append(const QString &path, double time)
{
    m_items.push_back(std::make_unique<TIndexFileItem>());
    TIndexFileItem *item = m_items.back().get();
    item->Path = path;
    item->Time = time;
    item->Slot = m_items.size() - 1;
    TIndexFileItem *&first = m_first[path];
    if (!first)
        first = item;
    else
        ++m_extra[path];
    ++m_count;
    return item;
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
    if (item->Slot >= m_items.size() || m_items[item->Slot].get() != item)
        return;
    auto slot = m_items.begin() + ptrdiff_t(item->Slot);
    const bool wasFirst = m_first.value(path) == item;
    slot->reset();
    --m_count;
    auto extra = m_extra.find(path);
    if (wasFirst) {
        m_first.remove(path);
        if (extra != m_extra.end()) {
            // Another record of the same path becomes the first one.
            for (auto it = slot; it != m_items.end(); ++it)
                if (*it && (*it)->Path == path) {
                    m_first.insert(path, it->get());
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
    std::erase_if(m_items, [](const std::unique_ptr<TIndexFileItem> &p) { return !p; });
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->Slot = i;
}

void TIndexList::Clear()
{
    m_items.clear();
    m_first.clear();
    m_extra.clear();
    m_count = 0;
}

TIndexReadResult ReadIndexFile(const QString &path, TIndexList &list)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return TIndexReadResult::Missing;
    // Buffered reads; a record never needs more than its own bytes in memory.
    auto readExact = [&f](char *dst, qint64 n) { return f.read(dst, n) == n; };
    char marker[15];
    if (!readExact(marker, 15) || std::memcmp(marker, StartMarker, 15) != 0)
        return TIndexReadResult::Damaged;
    char word[4];
    if (!readExact(word, 4))
        return TIndexReadResult::Damaged;
    const int32_t count = qFromLittleEndian<int32_t>(word);
    if (count < 0)
        return TIndexReadResult::Damaged;
    const qint64 size = f.size();
    // The count is the file's word: room only for as many records as its bytes can hold.
    constexpr qint64 MinRecord = 4 + 8 + 1;
    list.Reserve(int(std::min<qint64>(count, (size - 19) / MinRecord)));
    QByteArray pathBytes;
    for (int32_t i = 0; i < count; ++i) {
        if (!readExact(word, 4))
            return TIndexReadResult::Damaged;
        const int32_t len = qFromLittleEndian<int32_t>(word);
        if (len < 0 || len > size - f.pos())
            return TIndexReadResult::Damaged;
        pathBytes.resize(len);
        char timeBytes[8];
        char sep = 0;
        if (!readExact(pathBytes.data(), len) || !readExact(timeBytes, 8))
            return TIndexReadResult::Damaged;
        double time;
        const uint64_t bits = qFromLittleEndian<uint64_t>(timeBytes);
        std::memcpy(&time, &bits, 8);
        list.Append(QString::fromUtf8(pathBytes), time);
        if (!readExact(&sep, 1) || sep != 'c')
            return TIndexReadResult::Damaged;
    }
    char end[12];
    if (!readExact(end, 12) || std::memcmp(end, EndMarker, 12) != 0)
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
