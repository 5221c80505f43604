// Plain text and the text formats that close with a known record or tag.
#include "recovery/engine/FormatParsers.h"

#include <cstring>
#include <string>

namespace engine::parse {

bool textByte(int c) { return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == 0x0C; }

bool plainTextStart(const uint8_t *h, size_t n, int before)
{
    if (before >= 0 && textByte(before))
        return false; // inside a text that began earlier
    constexpr size_t kMinRun = 32;
    size_t run = 0;
    int letters = 0, badUtf8 = 0, high = 0;
    while (run < n && textByte(h[run])) {
        const uint8_t c = h[run];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ++letters;
        if (c >= 0x80) {
            ++high;
            // A lead byte must be followed by its continuation bytes (one-byte code pages pass
            // as long as high bytes stay rare).
            int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
            bool ok = more > 0;
            for (int k = 1; ok && k <= more; ++k)
                ok = run + size_t(k) >= n || (h[run + size_t(k)] & 0xC0) == 0x80;
            if (ok)
                run += size_t(more);
            else
                ++badUtf8;
        }
        ++run;
    }
    // A text file that ends in its first sector leaves zeros behind it; strings that a zero
    // or a control byte separates from more data are parts of something else.
    for (size_t i = run; i < n; ++i)
        if (h[i] != 0)
            return false;
    const size_t len = std::min(run, n);
    return len >= kMinRun && letters * 10 >= int(len)
           && (badUtf8 == 0 || (badUtf8 * 20 <= int(len) && high * 3 <= int(len)));
}

int64_t plainTextSize(Reader &r) { return textEnd(r, 0, nullptr, false); }

namespace {

// Where the line holding the last occurrence of marker (before until) ends, or kInvalid.
int64_t afterLastLine(Reader &r, const std::string &marker, int64_t until)
{
    int64_t last = -1;
    for (int64_t from = 0;;) {
        const int64_t at = r.find(from, marker.data(), marker.size(), until);
        if (at < 0)
            break;
        last = at;
        from = at + 1;
    }
    if (last < 0)
        return kInvalid;
    int64_t end = last + int64_t(marker.size());
    if (r.u8(end) == '\r')
        ++end;
    if (r.u8(end) == '\n')
        ++end;
    return std::min(end, until);
}

} // namespace

int64_t vcardSize(Reader &r)
{
    const int64_t text = textEnd(r, 0, nullptr, false);
    return text > 0 ? afterLastLine(r, "END:VCARD", text) : kInvalid;
}

int64_t xmlSize(Reader &r)
{
    const int64_t text = textEnd(r, 0, nullptr, false);
    if (text <= 0)
        return kInvalid;
    // The root element follows the declaration, comments, processing instructions and the
    // document type.
    int64_t off = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        const int64_t open = r.find(off, "<", 1, text);
        if (open < 0)
            return kInvalid;
        const int c = r.u8(open + 1);
        if (c == '?' || c == '!') {
            const char *close = r.equals(open, "<!--") ? "-->" : c == '?' ? "?>" : ">";
            const int64_t end = r.find(open + 2, close, std::strlen(close), text);
            if (end < 0)
                return kInvalid;
            off = end + int64_t(std::strlen(close));
            continue;
        }
        std::string name;
        for (int64_t p = open + 1; p < text && name.size() < 200; ++p) {
            const int ch = r.u8(p);
            if (ch < 0 || ch == '>' || ch == '/' || ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')
                break;
            name += char(ch);
        }
        if (name.empty())
            return kInvalid;
        return afterLastLine(r, "</" + name + ">", text);
    }
    return kInvalid;
}

} // namespace engine::parse
