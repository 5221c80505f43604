#include "platform/RegistryKeyValues.h"

#include <cstring>

namespace platform {

namespace {

constexpr char kFormat = 1;

bool isAscii(QStringView s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char16_t foldAscii(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// Two names are the same when their lower-case forms are; ASCII names (nearly all) are
// compared without QString's Unicode tables.
bool sameName(QStringView a, QStringView b)
{
    if (isAscii(a) && isAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode()))
                return false;
        }
        return true;
    }
    return a.toString().toLower() == b.toString().toLower();
}

void putVarint(QByteArray &out, quint64 v)
{
    char buf[10];
    int n = 0;
    do {
        char b = char(v & 0x7f);
        v >>= 7;
        if (v)
            b = char(b | 0x80);
        buf[n++] = b;
    } while (v);
    out.append(buf, n);
}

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

void putName(QByteArray &out, const QString &name)
{
    const qsizetype n = name.size();
    if (isAscii(name)) {
        putVarint(out, quint64(n));
        const qsizetype at = out.size();
        out.resize(at + n);
        char *dst = out.data() + at;
        const QChar *src = name.constData();
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = char(src[i].unicode());
        return;
    }
    const QByteArray u = name.toUtf8();
    putVarint(out, quint64(u.size()));
    out.append(u);
}

} // namespace

size_t RegistryKeyValues::hashName(QStringView name)
{
    // FNV-1a over the lower-case UTF-16 units.
    size_t h = 1469598103934665603ull;
    if (!isAscii(name)) {
        const QString lower = name.toString().toLower();
        for (QChar c : lower)
            h = (h ^ c.unicode()) * 1099511628211ull;
        return h;
    }
    for (QChar c : name)
        h = (h ^ foldAscii(c.unicode())) * 1099511628211ull;
    return h;
}

int RegistryKeyValues::indexOf(QStringView name, size_t hash) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const int pos = m_slots[i];
        if (pos < 0)
            return -1;
        if (sameName(m_values[pos].name, name))
            return pos;
    }
}

void RegistryKeyValues::index(int pos, size_t hash)
{
    // Kept at most half full, so probes stay short and always end at an empty slot.
    if (size_t(m_values.size()) * 2 > m_slots.size()) {
        rebuildIndex();
        return;
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i] >= 0)
        i = (i + 1) & mask;
    m_slots[i] = pos;
}

void RegistryKeyValues::rebuildIndex()
{
    size_t n = 16;
    while (n < size_t(m_values.size()) * 2 + 2)
        n *= 2;
    m_slots.assign(n, -1);
    const size_t mask = n - 1;
    for (int pos = 0; pos < m_values.size(); ++pos) {
        size_t i = hashName(m_values[pos].name) & mask;
        while (m_slots[i] >= 0)
            i = (i + 1) & mask;
        m_slots[i] = pos;
    }
}

const RegValue *RegistryKeyValues::find(QStringView name) const
{
    const int pos = indexOf(name, hashName(name));
    return pos < 0 ? nullptr : &m_values[pos];
}

void RegistryKeyValues::set(const QString &name, uint32_t type, const char *data, qsizetype size)
{
    const size_t h = hashName(name);
    const int pos = indexOf(name, h);
    if (pos >= 0) {
        RegValue &v = m_values[pos];
        v.type = type;
        // Same length and not shared: overwrite in place, no allocation.
        if (size > 0 && v.data.size() == size && v.data.isDetached())
            std::memcpy(v.data.data(), data, size_t(size));
        else
            v.data = QByteArray(data, size);
    } else {
        m_values.append(RegValue{name, type, QByteArray(data, size)});
        index(int(m_values.size() - 1), h);
    }
    dirty = true;
}

void RegistryKeyValues::set(const QString &name, uint32_t type, const QByteArray &data)
{
    const size_t h = hashName(name);
    const int pos = indexOf(name, h);
    if (pos >= 0) {
        RegValue &v = m_values[pos];
        v.type = type;
        v.data = data;
    } else {
        m_values.append(RegValue{name, type, data});
        index(int(m_values.size() - 1), h);
    }
    dirty = true;
}

void RegistryKeyValues::append(RegValue value)
{
    const size_t h = hashName(value.name);
    m_values.append(std::move(value));
    index(int(m_values.size() - 1), h);
}

bool RegistryKeyValues::remove(QStringView name)
{
    const int pos = indexOf(name, hashName(name));
    if (pos < 0)
        return false;
    m_values.removeAt(pos);
    rebuildIndex();
    dirty = true;
    return true;
}

void RegistryKeyValues::encode(QByteArray &out) const
{
    out.append(kFormat);
    for (const RegValue &v : m_values) {
        putName(out, v.name);
        putVarint(out, v.type);
        putVarint(out, quint64(v.data.size()));
        out.append(v.data);
    }
}

bool RegistryKeyValues::decode(const char *data, qsizetype size)
{
    const char *p = data;
    const char *end = data + size;
    if (size == 0)
        return true;
    if (*p++ != kFormat)
        return false;
    m_values.reserve(size / 16);
    while (p < end) {
        quint64 nameLen, type, dataLen;
        if (!getVarint(p, end, nameLen) || nameLen > quint64(end - p))
            return false;
        const char *name = p;
        p += nameLen;
        if (!getVarint(p, end, type) || type > 0xffffffffu || !getVarint(p, end, dataLen)
            || dataLen > quint64(end - p))
            return false;
        // The same name twice would be a damaged record: the first one wins.
        RegValue v{QString::fromUtf8(name, qsizetype(nameLen)), uint32_t(type), QByteArray(p, qsizetype(dataLen))};
        p += dataLen;
        if (indexOf(v.name, hashName(v.name)) < 0)
            append(std::move(v));
    }
    return true;
}

} // namespace platform
