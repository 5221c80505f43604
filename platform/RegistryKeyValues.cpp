/*
 * Keeps a key's values as one byte array of packed entries and finds them through a hash table, so
 * that storing a key means handing over that array. A lookup hashes the folded name, probes
 * m_slots for a position in m_order, and follows the offset found there to an entry that entryAt
 * parses on the spot. A replacement of another size is appended, and its old bytes stay behind
 * until record() copies the live entries together. Since slots hold positions and not offsets,
 * moving an entry leaves the table valid, while removing one calls for rebuildIndex.
 */
#include "platform/RegistryKeyValues.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

namespace {

constexpr char kFormat = 1;
constexpr uint32_t kFnvBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

bool isAscii(QStringView s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(const char *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    }
    return true;
}

char16_t foldAscii(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// Two names are the same when their lower-case forms are.
bool sameName(QStringView a, QStringView b) { return a.toString().toLower() == b.toString().toLower(); }

// A stored UTF-8 name against a name asked for; ASCII names (nearly all) are compared
// without QString's Unicode tables. Up to the first non-ASCII character both lower-case
// forms run in step, so an ASCII difference there settles it.
bool sameName(const char *u8, qsizetype n, QStringView name)
{
    const qsizetype common = qMin(n, name.size());
    for (qsizetype i = 0; i < common; ++i) {
        const auto b = static_cast<unsigned char>(u8[i]);
        const char16_t c = name[i].unicode();
        if (b >= 0x80 || c >= 0x80)
            return sameName(QString::fromUtf8(u8, n), name);
        if (foldAscii(b) != foldAscii(c))
            return false;
    }
    if (n == name.size())
        return true;
    if (isAscii(u8 + common, n - common) && isAscii(name.mid(common)))
        return false;
    return sameName(QString::fromUtf8(u8, n), name);
}

int varintSize(quint64 v)
{
    int n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02. Writes varintSize(v) bytes, for which the caller must have made room.
char *putVarint(char *p, quint64 v)
{
    while (v >= 0x80) {
        *p++ = char((v & 0x7f) | 0x80);
        v >>= 7;
    }
    *p++ = char(v);
    return p;
}

// Fails when the input ends inside a number or when ten bytes pass without a last one; p has moved
// on by then, so a caller must not resume from it.
bool getVarint(const char *&p, const char *end, quint64 &v)
{
    v = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// Value names repeat from key to key (every task has the same ones): the names handed out
// are shared per thread instead of decoded and allocated for every value.
struct NameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

QString sharedName(const char *u8, qsizetype n)
{
    thread_local std::unordered_map<std::string, QString, NameHash, std::equal_to<>> names;
    const std::string_view key(u8, size_t(n));
    if (auto it = names.find(key); it != names.end())
        return it->second;
    QString name;
    if (isAscii(u8, n)) {
        name.resize(n);
        QChar *out = name.data();
        for (qsizetype i = 0; i < n; ++i)
            out[i] = QLatin1Char(u8[i]);
    } else {
        name = QString::fromUtf8(u8, n);
    }
    // Names are keyed by their exact bytes, so two casings take an entry each. Emptying the cache
    // at 4096 names bounds its memory; strings already handed out keep their own hold on the text.
    if (names.size() >= 4096)
        names.clear();
    names.emplace(std::string(key), name);
    return name;
}

} // namespace

// One entry of the record, located by parsing it.
struct RegistryKeyValues::Entry
{
    // Offsets from the start of m_rec, not pointers, because a resize may move the buffer. In the
    // seven bytes 1, 2, 'A', 'b', 1, 1, 'x' (format, then name "Ab", type 1, data "x") the entry
    // has start 1, nameAt 2, typeAt 4, dataAt 6 and end 7.
    qsizetype start = 0, nameAt = 0, nameSize = 0, typeAt = 0, dataAt = 0, dataSize = 0, end = 0;
    uint32_t type = 0;
};

uint32_t RegistryKeyValues::hashName(QStringView name, bool *ascii)
{
    // FNV-1a over the lower-case UTF-16 units; ASCII folded on the way.
    uint32_t h = kFnvBasis;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            if (ascii)
                *ascii = false;
            // The prefix hashed so far is thrown away and the whole name is lowered by QString,
            // since a non-ASCII letter may lower to an ASCII one: the Kelvin sign becomes "k", and
            // both spellings must get one hash.
            h = kFnvBasis;
            const QString lower = name.toString().toLower();
            for (QChar l : lower)
                h = (h ^ l.unicode()) * kFnvPrime;
            return h;
        }
        h = (h ^ foldAscii(u)) * kFnvPrime;
    }
    if (ascii)
        *ascii = true;
    return h;
}

// Must give the same number as hashName for the same name: load and rebuildIndex fill the table
// from stored bytes, and find then probes it with hashes of the caller's text. For ASCII, a byte
// and its UTF-16 unit have the same value.
uint32_t RegistryKeyValues::hashUtf8(const char *name, qsizetype size)
{
    if (!isAscii(name, size))
        return hashName(QString::fromUtf8(name, size));
    uint32_t h = kFnvBasis;
    for (qsizetype i = 0; i < size; ++i)
        h = (h ^ foldAscii(static_cast<unsigned char>(name[i]))) * kFnvPrime;
    return h;
}

// Entries in m_rec were checked when written or loaded.
RegistryKeyValues::Entry RegistryKeyValues::entryAt(uint32_t offset) const
{
    const char *base = m_rec.constData();
    const char *end = base + m_rec.size();
    const char *p = base + offset;
    Entry e;
    quint64 v;
    e.start = offset;
    getVarint(p, end, v);
    e.nameSize = qsizetype(v);
    e.nameAt = p - base;
    p += e.nameSize;
    e.typeAt = p - base;
    getVarint(p, end, v);
    e.type = uint32_t(v);
    getVarint(p, end, v);
    e.dataSize = qsizetype(v);
    e.dataAt = p - base;
    e.end = e.dataAt + e.dataSize;
    return e;
}

// Returns a position in m_order, or -1. The slot count is a power of two, so the mask wraps the
// probe, and the loop ends only because addSlot and rebuildIndex leave empty slots. An equal hash
// is confirmed by comparing names, as different names may share one.
int RegistryKeyValues::indexOf(QStringView name, uint32_t hash) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.pos < 0)
            return -1;
        if (s.hash == hash) {
            const Entry e = entryAt(m_order[size_t(s.pos)]);
            if (sameName(m_rec.constData() + e.nameAt, e.nameSize, name))
                return s.pos;
        }
    }
}

int RegistryKeyValues::indexOfUtf8(const char *name, qsizetype size, uint32_t hash) const
{
    if (m_slots.empty())
        return -1;
    const bool ascii = isAscii(name, size);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.pos < 0)
            return -1;
        if (s.hash != hash)
            continue;
        const Entry e = entryAt(m_order[size_t(s.pos)]);
        const char *other = m_rec.constData() + e.nameAt;
        if (ascii && isAscii(other, e.nameSize)) {
            if (e.nameSize != size)
                continue;
            qsizetype k = 0;
            while (k < size
                   && foldAscii(static_cast<unsigned char>(name[k]))
                          == foldAscii(static_cast<unsigned char>(other[k])))
                ++k;
            if (k == size)
                return s.pos;
        } else if (sameName(other, e.nameSize, QString::fromUtf8(name, size))) {
            return s.pos;
        }
    }
}

// Expects the entry to be in m_order already, since the fill test counts it: the ninth entry gives
// 18 > 16 and grows the table from 16 to 32 slots. It does not look for duplicates; set and load
// search before calling it.
void RegistryKeyValues::addSlot(int32_t pos, uint32_t hash)
{
    // Kept at most half full, so probes stay short and always end at an empty slot. Growing
    // moves the slots with their hashes; no name is hashed again.
    if (m_order.size() * 2 > m_slots.size()) {
        std::vector<Slot> old(std::max<size_t>(16, m_slots.size() * 2), Slot{-1, 0});
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot &s : old) {
            if (s.pos < 0)
                continue;
            size_t i = s.hash & mask;
            while (m_slots[i].pos >= 0)
                i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].pos >= 0)
        i = (i + 1) & mask;
    m_slots[i] = {pos, hash};
}

void RegistryKeyValues::rebuildIndex()
{
    size_t n = 16;
    while (n < m_order.size() * 2 + 2)
        n *= 2;
    m_slots.assign(n, Slot{-1, 0});
    const size_t mask = n - 1;
    for (size_t pos = 0; pos < m_order.size(); ++pos) {
        const Entry e = entryAt(m_order[pos]);
        const uint32_t hash = hashUtf8(m_rec.constData() + e.nameAt, e.nameSize);
        size_t i = hash & mask;
        while (m_slots[i].pos >= 0)
            i = (i + 1) & mask;
        m_slots[i] = {int32_t(pos), hash};
    }
}

// The flag is not cleared in this class: the store resets it once the record has been written.
void RegistryKeyValues::changed() { dirty = true; }

// The bytes are copied out, so the result stays valid when m_rec later moves or is rewritten.
std::optional<RegValue> RegistryKeyValues::find(QStringView name) const
{
    const int pos = indexOf(name, hashName(name));
    if (pos < 0)
        return std::nullopt;
    const Entry e = entryAt(m_order[size_t(pos)]);
    const char *base = m_rec.constData();
    return RegValue{sharedName(base + e.nameAt, e.nameSize), e.type, QByteArray(base + e.dataAt, e.dataSize)};
}

QList<RegValue> RegistryKeyValues::list() const
{
    QList<RegValue> out;
    out.reserve(qsizetype(m_order.size()));
    const char *base = m_rec.constData();
    for (uint32_t offset : m_order) {
        const Entry e = entryAt(offset);
        out.append(RegValue{sharedName(base + e.nameAt, e.nameSize), e.type,
                            QByteArray(base + e.dataAt, e.dataSize)});
    }
    return out;
}

void RegistryKeyValues::set(QStringView name, uint32_t type, const char *data, qsizetype size)
{
    bool ascii = true;
    const uint32_t hash = hashName(name, &ascii);
    const int pos = indexOf(name, hash);
    if (pos >= 0) {
        const Entry e = entryAt(m_order[size_t(pos)]);
        if (e.dataSize == size && e.type == type
            && (size == 0 || std::memcmp(m_rec.constData() + e.dataAt, data, size_t(size)) == 0))
            return; // the same value: nothing to write
        // The type can be replaced in place only if its varint keeps its length: 1 to 4 stays one
        // byte, 127 to 128 does not. Entry order and sizes are unchanged, so m_compact keeps its
        // value.
        if (e.dataSize == size && varintSize(e.type) == varintSize(type)) {
            // Same size: overwritten where it stands.
            putVarint(m_rec.data() + e.typeAt, type);
            if (size)
                std::memcpy(m_rec.data() + e.dataAt, data, size_t(size));
            changed();
            return;
        }
        // Otherwise a new entry with the name as first written; the old one is dropped when
        // the record is next written.
        const qsizetype start = m_rec.size();
        // The 20 spare bytes cover the new type (at most 5 bytes) and size (at most 10); the
        // surplus is cut off below. Pointers are taken after this call because it may move the
        // buffer.
        m_rec.resize(start + (e.end - e.start) + 20 + size);
        char *p = m_rec.data() + start;
        const char *old = m_rec.constData() + e.start;
        const qsizetype head = e.typeAt - e.start; // name length and name
        std::memmove(p, old, size_t(head));
        p = putVarint(putVarint(p + head, type), quint64(size));
        if (size)
            std::memcpy(p, data, size_t(size));
        m_rec.resize(p + size - m_rec.constData());
        m_order[size_t(pos)] = uint32_t(start);
        m_compact = false;
        changed();
        return;
    }
    // An empty array stands for no record at all, so the first entry brings the format byte with
    // it and starts at offset 1.
    if (m_rec.isEmpty())
        m_rec.append(kFormat);
    const qsizetype start = m_rec.size();
    QByteArray utf8;
    const qsizetype nameSize = ascii ? name.size() : (utf8 = name.toUtf8()).size();
    m_rec.resize(start + varintSize(quint64(nameSize)) + nameSize + varintSize(type)
                 + varintSize(quint64(size)) + size);
    char *p = putVarint(m_rec.data() + start, quint64(nameSize));
    if (ascii) {
        for (qsizetype i = 0; i < nameSize; ++i)
            p[i] = char(name[i].unicode());
    } else {
        std::memcpy(p, utf8.constData(), size_t(nameSize));
    }
    p = putVarint(putVarint(p + nameSize, type), quint64(size));
    if (size)
        std::memcpy(p, data, size_t(size));
    m_order.push_back(uint32_t(start));
    addSlot(int32_t(m_order.size() - 1), hash);
    changed();
}

void RegistryKeyValues::setText(QStringView name, uint32_t type, QStringView text)
{
    if (!isAscii(text)) {
        const QByteArray u = text.toUtf8();
        set(name, type, u.constData(), u.size());
        return;
    }
    // ASCII text is its own UTF-8: narrowed on the stack for the usual short texts.
    const qsizetype n = text.size();
    char small[256];
    QByteArray big;
    char *buf = small;
    // The length is passed to set, so no terminator is needed and exactly 256 characters still fit
    // the stack buffer.
    if (n > qsizetype(sizeof small)) {
        big.resize(n);
        buf = big.data();
    }
    for (qsizetype i = 0; i < n; ++i)
        buf[i] = char(text[i].unicode());
    set(name, type, buf, n);
}

bool RegistryKeyValues::remove(QStringView name)
{
    const int pos = indexOf(name, hashName(name));
    if (pos < 0)
        return false;
    // Positions after the erased one move down by one, and the table has no marker for deleted
    // slots, so it is built anew. The entry's bytes stay in m_rec until record() is called.
    m_order.erase(m_order.begin() + pos);
    m_compact = false;
    rebuildIndex();
    changed();
    return true;
}

const QByteArray &RegistryKeyValues::record()
{
    if (!m_compact) {
        QByteArray out;
        out.reserve(m_rec.size());
        out.append(kFormat);
        for (uint32_t &offset : m_order) {
            const Entry e = entryAt(offset);
            // The entry must be read before its offset is changed, as entryAt works on the old
            // m_rec until the copy is complete. Positions stay the same, so m_slots needs no
            // update.
            offset = uint32_t(out.size());
            out.append(m_rec.constData() + e.start, e.end - e.start);
        }
        m_rec = out;
        m_compact = true;
    }
    return m_rec;
}

// Checks each length here so that entryAt need not. Leaves dirty alone, so loading a damaged
// record does not by itself cause it to be rewritten; a change to one of the key's values does.
bool RegistryKeyValues::load(const char *data, qsizetype size)
{
    m_rec.clear();
    m_order.clear();
    m_slots.clear();
    m_compact = true;
    if (size == 0)
        return true;
    if (data[0] != kFormat)
        return false;
    m_rec = QByteArray(data, size);
    const char *base = m_rec.constData();
    const char *end = base + size;
    const char *p = base + 1;
    m_order.reserve(size_t(size / 12));
    bool ok = true;
    while (p < end) {
        const char *start = p;
        quint64 nameSize, type, dataSize;
        // The length is compared with the bytes left, as an unsigned 64-bit number and before p
        // moves, so a huge one can neither wrap nor lead past the end.
        if (!getVarint(p, end, nameSize) || nameSize > quint64(end - p)) {
            ok = false;
            break;
        }
        const char *name = p;
        p += nameSize;
        if (!getVarint(p, end, type) || type > 0xffffffffu || !getVarint(p, end, dataSize)
            || dataSize > quint64(end - p)) {
            ok = false;
            break;
        }
        p += dataSize;
        // The same name twice would be damage: the first one counts.
        const uint32_t hash = hashUtf8(name, qsizetype(nameSize));
        if (indexOfUtf8(name, qsizetype(nameSize), hash) >= 0) {
            m_compact = false;
            continue;
        }
        m_order.push_back(uint32_t(start - base));
        addSlot(int32_t(m_order.size() - 1), hash);
    }
    if (!ok) {
        // Keep what was read before the damage; the next write of this key drops the rest.
        m_compact = false;
    }
    return ok;
}

} // namespace platform
