/*
 * Converts strings between UTF-8 and wide characters holding one code point each. Both directions
 * work through the input once and put U+FFFD where a value can't be represented, so bad input
 * never stops a conversion. Neither function keeps state between calls.
 */
#include "recovery/engine/Text.h"

namespace engine {

std::wstring utf8ToWide(const std::string &s)
{
    std::wstring out;
    // Each output character uses up at least one byte, so this capacity suffices.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the number of continuation bytes; -1 marks a stray
        // continuation byte or 0xF8 and above.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // C3 A9 starts as 3, and 3 << 6 | 0x29 gives U+00E9.
            cp = cp << 6 | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        }
        if (!ok || cp > 0x10FFFF) {
            out += wchar_t(0xFFFD);
            // Skips only the lead byte, so a valid character after a broken sequence survives: C3
            // 41 gives U+FFFD, then "A".
            ++i;
            continue;
        }
        out += wchar_t(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string wideToUtf8(const wchar_t *text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        // Being unsigned, a negative wchar_t becomes a huge value that the range check replaces.
        char32_t c = char32_t(*text);
        if (c > 0x10FFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC takes this branch and becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace engine
