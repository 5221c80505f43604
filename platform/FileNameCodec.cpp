#include "platform/FileNameCodec.h"

#include <algorithm>

namespace platform {

namespace {

constexpr char16_t StandInBase = 0xF700;
constexpr char16_t FirstStandIn = 0xF780;
constexpr char16_t LastStandIn = 0xF7FF;

bool isStandIn(char32_t c) { return c >= FirstStandIn && c <= LastStandIn; }

bool isContinuation(uchar b) { return (b & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes) and its code point;
// 0 when the bytes there are no valid sequence.
int sequenceAt(const uchar *p, qsizetype left, char32_t &c)
{
    const uchar b = p[0];
    int n;
    char32_t min;
    // 0xC0 and 0xC1 could only start overlong forms, and bytes from 0xF5 up would pass U+10FFFF,
    // so no branch accepts them.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, min = 0x80, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, min = 0x800, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, min = 0x10000, c = b & 0x07;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if (!isContinuation(p[i]))
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, values beyond Unicode and surrogates: E0 80 80 yields 0, which is
    // below the minimum of 0x800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

QString decodeFileName(const char *name, qsizetype length)
{
    const uchar *p = reinterpret_cast<const uchar *>(name);
    if (std::all_of(p, p + length, [](uchar b) { return b < 0x80; }))
        return QString::fromLatin1(name, length);
    QString out;
    out.reserve(length);
    qsizetype i = 0;
    while (i < length) {
        if (p[i] < 0x80) {
            out += QLatin1Char(char(p[i++]));
            continue;
        }
        char32_t c = 0;
        const int n = sequenceAt(p + i, length - i, c);
        // A genuine U+F780 (bytes EF 9E 80) would encode back to the single byte 80, so it is
        // split into U+F7EF, U+F79E and U+F780.
        if (n == 0 || isStandIn(c)) {
            // Moves on by one byte only, so a valid character right after a bad byte is still
            // found: C3 41 gives U+F7C3 and "A".
            out += QChar(char16_t(StandInBase + p[i++]));
            continue;
        }
        const char32_t units[1] = {c};
        out += QString::fromUcs4(units, 1);
        i += n;
    }
    return out;
}

QString decodeFileName(const QByteArray &name) { return decodeFileName(name.constData(), name.size()); }

QByteArray encodeFileName(const QString &name)
{
    const auto standIn = [](QChar c) { return isStandIn(c.unicode()); };
    if (std::none_of(name.cbegin(), name.cend(), standIn))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size() * 3);
    qsizetype runStart = 0;
    // Runs one step past the end to flush the last stretch of ordinary text. For "a", U+F7E9, "b"
    // it writes "a" and byte E9 at index 1, then "b" at index 3.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !standIn(name.at(i)))
            continue;
        // Converted as a whole stretch, since encoding single units would break surrogate pairs.
        out += QStringView(name).mid(runStart, i - runStart).toUtf8();
        if (i < name.size())
            out += char(name.at(i).unicode() - StandInBase);
        runStart = i + 1;
    }
    return out;
}

QString escapedFileName(const QString &name)
{
    const auto standIn = [](QChar c) { return isStandIn(c.unicode()); };
    if (std::none_of(name.cbegin(), name.cend(), standIn))
        return name;
    QString out;
    out.reserve(name.size() + 16);
    for (const QChar c : name) {
        if (!standIn(c)) {
            out += c;
            continue;
        }
        out += QStringLiteral("\\x");
        out += QString::number(c.unicode() - StandInBase, 16).toUpper();
    }
    return out;
}

} // namespace platform
