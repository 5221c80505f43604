/*
 * Recognises files by their first bytes and works out their type and length. kTable pairs a magic
 * with a size function and an optional check, and Index sorts its rows by first byte. identifyAt
 * uses mayStartFile as a quick filter, then tries the rows for that byte in table order; a size
 * function may refine the type through Candidate::sig before the caller's selection is applied.
 * Row order matters, because the first matching row with a magic shuts out the later ones, except
 * for the last resort.
 */
#include "recovery/engine/SignatureTable.h"

#include "recovery/engine/FormatParsers.h"
#include "recovery/engine/undelete.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string>

namespace engine {

using namespace parse;
using namespace std::string_view_literals;

namespace {

using Row = Signature;

// --- Size functions that need more than their parser ------------------------------------------

int64_t riffForm(Reader &r, Candidate &c)
{
    // The row's check has made sure of 12 bytes, so the four at offset 8 can be read. For CDR only
    // three are compared, which leaves the fourth free to vary.
    const uint8_t *form = c.head + 8;
    c.sig = !std::memcmp(form, "AVI ", 4)   ? SIG_AVI
            : !std::memcmp(form, "WAVE", 4) ? SIG_WAV
            : !std::memcmp(form, "CDR", 3)  ? SIG_CDR
                                            : SIG_RIFF;
    return riffSize(r, false);
}

int64_t tiffFamily(Reader &r, Candidate &c)
{
    // The camera maker read from the file separates formats that share the TIFF header.
    // Upper-casing lets one prefix serve different spellings: "Nikon Corporation" becomes "NIKON
    // CORPORATION" and gives SIG_NEF. An empty or unlisted maker leaves SIG_TIFF.
    std::string make;
    const int64_t size = tiffSize(r, c.head[0] == 'I', &make);
    std::transform(make.begin(), make.end(), make.begin(), ::toupper);
    // These two headers settle the type as SIG_ORF whatever maker is found.
    const bool olympus = !std::memcmp(c.head, "IIRO", 4) || !std::memcmp(c.head, "IIRS", 4);
    c.sig = olympus || make.rfind("OLYMPUS", 0) == 0                       ? SIG_ORF
            : make.rfind("NIKON", 0) == 0                                  ? SIG_NEF
            : make.rfind("PENTAX", 0) == 0 || make.rfind("RICOH", 0) == 0  ? SIG_PEF
            : make.rfind("KODAK", 0) == 0 || make.rfind("EASTMAN", 0) == 0 ? SIG_DCR
            : make.rfind("SONY", 0) == 0                                   ? SIG_SRF
                                                                           : SIG_TIFF;
    return size;
}

// Tests the opening record of an object file: a type byte, a 16-bit little-endian length, then a
// name preceded by its own length. The record length counts the name, its length byte and a
// checksum, so a name of 5 characters needs a length of 7, as in 80 07 00 05. The lower bound of 3
// refuses an empty name.
bool omfHeader(const uint8_t *h, size_t n)
{
    const size_t len = size_t(h[1]) | size_t(h[2]) << 8;
    return n >= 8 && len >= 3 && len < 260 && size_t(h[3]) + 2 == len;
}

// Declared ahead because it works through index(), which is built from kTable, whose rows in turn
// refer to untilNextFile.
bool startsKnownFile(const uint8_t *h, size_t n);

// The end of a file whose format does not tell it: the file runs on until a sector that is
// empty or starts another known file, and its last sector's trailing zeros are slack.
int64_t untilNextFile(Reader &r, Candidate &)
{
    // The search stops after 64 MiB, or at the reader's limit if that comes first.
    constexpr int64_t kSector = 512, kBound = 64 << 20;
    const int64_t limit = std::min(r.limit(), kBound);
    uint8_t s[kSector];
    // The scan begins at the second sector, since the first holds this file's own magic and could
    // end the search at once.
    int64_t off = kSector;
    for (; off < limit; off += kSector) {
        const int64_t n = std::min(kSector, limit - off);
        // A sector that cannot be read ends the file just as an empty one does.
        if (!r.get(off, s, n) || std::all_of(s, s + n, [](uint8_t b) { return b == 0; })
            || startsKnownFile(s, size_t(n)))
            break;
    }
    // The steps are whole sectors and can pass the limit: with a limit of 1000, off goes from 512
    // to 1024 and is brought back to 1000.
    off = std::min(off, limit);
    // At most one sector of zeros is removed and at least one byte is kept. If the last sector
    // holds 100 bytes of data ending in a nonzero byte, its 412 zeros are dropped. A failed u8
    // gives -1, which also ends the loop.
    for (int k = 0; k < kSector && off > 1 && r.u8(off - 1) == 0; ++k)
        --off;
    return off;
}

// A positive before rejects the candidate; zero or a negative value lets the sector scan decide
// the length.
int64_t afterSlack(Reader &r, Candidate &c) { return c.before <= 0 ? untilNextFile(r, c) : kInvalid; }

bool htmlStart(const uint8_t *h, size_t n)
{
    size_t lead = 0; // pages often begin with blank lines or a byte-order mark
    if (n >= 3 && !std::memcmp(h, "\xEF\xBB\xBF", 3))
        lead = 3;
    // The cap of 64 includes the three bytes of a byte-order mark, if there was one.
    while (lead < 64 && lead < n && (h[lead] == '\n' || h[lead] == '\r' || h[lead] == ' ' || h[lead] == '\t'))
        ++lead;
    // Fifteen bytes cover the longer of the two prefixes, which has 14. A shorter remainder is
    // refused even if it begins with "<html".
    if (n < lead + 15)
        return false;
    std::string start(reinterpret_cast<const char *>(h + lead), 15);
    // Lower-casing the copy lets "<!DOCTYPE HTML" and "<HTML" match as well.
    std::transform(start.begin(), start.end(), start.begin(), ::tolower);
    return start.rfind("<!doctype html", 0) == 0 || start.rfind("<html", 0) == 0;
}

const std::vector<Signature> kTable = {
    // Pictures
    {"\xFF\xD8\xFF"sv, 0, {SIG_JPEG, "jpg"}, [](Reader &r, Candidate &) { return jpegSize(r); }},
    {"\x89PNG\r\n\x1a\n"sv, 0, {SIG_PNG, "png"}, [](Reader &r, Candidate &) { return pngSize(r); }},
    {"GIF87a"sv, 0, {SIG_GIF, "gif"}, [](Reader &r, Candidate &) { return gifSize(r); }},
    {"GIF89a"sv, 0, {SIG_GIF, "gif"}, [](Reader &r, Candidate &) { return gifSize(r); }},
    {"BM"sv, 0, {SIG_BMP, "bmp"}, [](Reader &r, Candidate &) { return bmpSize(r); }},
    // RIFF and IFF containers
    {"RIFF"sv, 0, {SIG_RIFF, "riff"}, riffForm, [](const uint8_t *, size_t n) { return n >= 12; },
     {{{SIG_AVI, "avi"}, {SIG_WAV, "wav"}, {SIG_CDR, "cdr"}}}, {SIG_RIFF}},
    {"FORM"sv, 0, {SIG_AIF, "aif"}, [](Reader &r, Candidate &) { return riffSize(r, true); },
     [](const uint8_t *h, size_t n) { return n >= 12 && (!std::memcmp(h + 8, "AIFF", 4) || !std::memcmp(h + 8, "AIFC", 4)); }},
    {"AT&TFORM"sv, 0, {SIG_DJVU, "djvu"}, [](Reader &r, Candidate &) {
         uint32_t size;
         // The stored size counts from the byte after itself, so 12 bytes of header are added: a
         // value of 1000 gives a file of 1012 bytes.
         return r.be32(8, size) ? 12 + int64_t(size) : kInvalid;
     }},
    // Movies in boxes
    {"ftyp"sv, 4, {SIG_MP4, "mp4"}, [](Reader &r, Candidate &c) { return mp4Size(r, c.sig); },
     [](const uint8_t *, size_t n) { return n >= 12; }, {{{SIG_MOV, "mov"}, {SIG_3GP, "3gp"}}}},
    {"moov"sv, 4, {SIG_MP4, "mp4"}, [](Reader &r, Candidate &c) { return mp4Size(r, c.sig); },
     [](const uint8_t *, size_t n) { return n >= 12; }, {{{SIG_MOV, "mov"}, {SIG_3GP, "3gp"}}}},
    // Compound documents: the stream names decide the application
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, 0, {SIG_DOC, "doc"}, [](Reader &r, Candidate &c) { return ole2Size(r, c.sig); },
     nullptr,
     {{{SIG_XLS, "xls"}, {SIG_PPT, "ppt"}, {SIG_VSD, "vsd"}, {SIG_MPP, "mpp"}, {SIG_WPS, "wps"}, {SIG_PUB, "pub"},
       {SIG_MAX, "max"}, {SIG_FLA, "fla"}}}},
    // Archives
    {"PK\x03\x04"sv, 0, {SIG_ZIP, "zip"}, [](Reader &r, Candidate &c) { return zipSize(r, c.sig); }, nullptr,
     {{{SIG_JAR, "jar"}}}, {SIG_ZIP, SIG_JAR}},
    {"\x1F\x8B\x08"sv, 0, {SIG_GZIP, "gz"}, [](Reader &r, Candidate &) { return gzipSize(r); }, nullptr,
     {{{SIG_GZ, "gz"}}}, {SIG_GZIP, SIG_GZ}},
    {"BZh"sv, 0, {SIG_BZIP, "bz2"}, [](Reader &r, Candidate &) { return bzip2Size(r); },
     [](const uint8_t *h, size_t n) { return n >= 10 && h[3] >= '1' && h[3] <= '9' && !std::memcmp(h + 4, "1AY&SY", 6); }},
    // Documents
    {"%PDF-"sv, 0, {SIG_PDF, "pdf"}, [](Reader &r, Candidate &) { return pdfSize(r); }},
    {"%!PS-Adobe-"sv, 0, {SIG_EPS, "eps"}, [](Reader &r, Candidate &) {
         const int64_t pdfLike = pdfSize(r);
         // Only a positive length from pdfSize is used; otherwise the file ends where its text
         // does.
         return pdfLike > 0 ? pdfLike : textEnd(r, 0, nullptr, false);
     }},
    {"\xC5\xD0\xD3\xC6"sv, 0, {SIG_EPS, "eps"}, [](Reader &r, Candidate &) { return epsBinarySize(r); }},
    // TIFF and the camera raw formats built on it
    {"II*\0"sv, 0, {SIG_TIFF, "tif"}, tiffFamily, nullptr,
     {{{SIG_ORF, "orf"}, {SIG_NEF, "nef"}, {SIG_PEF, "pef"}, {SIG_DCR, "dcr"}, {SIG_SRF, "srf"}}}, {SIG_TIFF}},
    {"MM\0*"sv, 0, {SIG_TIFF, "tif"}, tiffFamily, nullptr,
     {{{SIG_ORF, "orf"}, {SIG_NEF, "nef"}, {SIG_PEF, "pef"}, {SIG_DCR, "dcr"}, {SIG_SRF, "srf"}}}, {SIG_TIFF}},
    {"IIRO"sv, 0, {SIG_ORF, "orf"}, tiffFamily, nullptr, {{{SIG_TIFF, "tif"}}}, {SIG_TIFF}},
    {"IIRS"sv, 0, {SIG_ORF, "orf"}, tiffFamily, nullptr, {{{SIG_TIFF, "tif"}}}, {SIG_TIFF}},
    {"II\x1a\0\0\0HEAPCCDR"sv, 0, {SIG_CRW, "crw"}, [](Reader &r, Candidate &) { return crwSize(r); }},
    {"FUJIFILMCCD-RAW"sv, 0, {SIG_RAF2, "raf"}, [](Reader &r, Candidate &) { return rafSize(r); }, nullptr, {{{SIG_RAF1, "raf"}}}, {SIG_RAF2, SIG_RAF1}},
    {"\0MRM"sv, 0, {SIG_MRW, "mrw"}, [](Reader &r, Candidate &) { return mrwSize(r); }},
    {"IIU\0"sv, 0, {SIG_RAW, "raw"}, [](Reader &r, Candidate &) { return tiffSize(r, true, nullptr); }},
    // Executables
    {"\x7F" "ELF"sv, 0, {SIG_ELF, "elf"}, [](Reader &r, Candidate &c) { return elfSize(r, c.sig); }, nullptr,
     {{{SIG_ELF_O, "o"}}}},
    {"MZ"sv, 0, {SIG_EXE_DOS, "exe"}, [](Reader &r, Candidate &c) { return mzSize(r, c.sig); }, nullptr,
     {{{SIG_EXE_PE, "exe"}, {SIG_EXE_NE, "exe"}, {SIG_EXE_LE, "exe"}}}},
    // Sound
    {"ID3"sv, 0, {SIG_MP3, "mp3"}, [](Reader &r, Candidate &) { return mp3Size(r, true); }},
    {"\xFF"sv, 0, {SIG_MP3, "mp3"}, [](Reader &r, Candidate &) { return mp3Size(r, false); },
     [](const uint8_t *h, size_t) { return (h[1] & 0xE0) == 0xE0 && (h[1] & 6) == 2 && mp3FrameLength(h) > 4; }},
    {"OggS\0\x02"sv, 0, {SIG_OGG, "ogg"}, [](Reader &r, Candidate &) { return oggSize(r); }},
    // More archives
    {"7z\xBC\xAF\x27\x1C"sv, 0, {SIG_7Z, "7z"}, [](Reader &r, Candidate &) { return sevenZipSize(r); }},
    {"Rar!\x1a\x07"sv, 0, {SIG_RAR, "rar"}, [](Reader &r, Candidate &) { return rarSize(r); }},
    {"ustar"sv, 257, {SIG_TAR, "tar"},
     [](Reader &r, Candidate &c) { return tarHeaderOk(c.head) ? tarSize(r) : kInvalid; },
     [](const uint8_t *h, size_t n) { return n >= 512 && (!std::memcmp(h + 257, "ustar\0", 6) || !std::memcmp(h + 257, "ustar  \0", 8)); }},
    {"!<arch>\n"sv, 0, {SIG_LIBCOFF, "lib"}, [](Reader &r, Candidate &) { return arSize(r); }},
    {"MSCF\0\0\0\0"sv, 0, {SIG_CAB, "cab"}, [](Reader &r, Candidate &) { return cabSize(r); }},
    // More pictures
    {"\0\0\1\0"sv, 0, {SIG_ICO, "ico"}, [](Reader &r, Candidate &) { return icoSize(r); }},
    {"\xD7\xCD\xC6\x9A\0\0"sv, 0, {SIG_WMF, "wmf"}, [](Reader &r, Candidate &) { return wmfSize(r); }},
    {"8BPS"sv, 0, {SIG_PSD, "psd"}, [](Reader &r, Candidate &) { return psdSize(r); }},
    {"Paint Shop Pro Image File\n\x1a"sv, 0, {SIG_PSP, "psp"}, [](Reader &r, Candidate &) { return pspSize(r); }},
    // More sound and video
    {"MThd"sv, 0, {SIG_MIDI, "mid"}, [](Reader &r, Candidate &) { return midiSize(r); }},
    {".snd"sv, 0, {SIG_AU, "au"}, [](Reader &r, Candidate &) { return auSize(r); }},
    {"Creative Voice File\x1a"sv, 0, {SIG_VOC, "voc"}, [](Reader &r, Candidate &) { return vocSize(r); }},
    {std::string_view(reinterpret_cast<const char *>(kAsfHeader), 16), 0, {SIG_WM, "wmv"},
     [](Reader &r, Candidate &c) { return asfSize(r, c.sig); }, nullptr, {{{SIG_WMA, "wma"}}}, {SIG_WM, SIG_WMA}},
    {".RMF\0\0\0"sv, 0, {SIG_RM, "rm"}, [](Reader &r, Candidate &) { return rmSize(r); }},
    {"\0\0\1\xBA"sv, 0, {SIG_MPEG, "mpg"}, [](Reader &r, Candidate &) { return mpegPsSize(r); }},
    // More documents
    {"{\\rtf"sv, 0, {SIG_RTF, "rtf"}, [](Reader &r, Candidate &) { return rtfSize(r); }},
    {"\x31\xBE\0\0\0\xAB"sv, 0, {SIG_WRI, "wri"}, [](Reader &r, Candidate &) { return wriSize(r); }},
    {"?_\3\0"sv, 0, {SIG_HLP, "hlp"}, [](Reader &r, Candidate &) { return hlpSize(r); }},
    {"ITSF"sv, 0, {SIG_CHM, "chm"}, [](Reader &r, Candidate &) { return chmSize(r); }},
    {"ITOLITLS"sv, 0, {SIG_LIT, "lit"}, untilNextFile},
    {"\xFFWPC"sv, 0, {SIG_WPC, "wpd"}, [](Reader &r, Candidate &c) {
         const int64_t size = wpcSize(r);
         // Only kUnknown leads to the sector scan; kInvalid is passed on, so that identifyAt
         // rejects the candidate.
         return size == kUnknown ? untilNextFile(r, c) : size;
     }},
    {"\0\1\0\0\0"sv, 0, {SIG_TTF, "ttf"}, [](Reader &r, Candidate &) { return ttfSize(r); }},
    {"OTTO\0"sv, 0, {SIG_TTF, "ttf"}, [](Reader &r, Candidate &) { return ttfSize(r); }},
    {"true\0"sv, 0, {SIG_TTF, "ttf"}, [](Reader &r, Candidate &) { return ttfSize(r); }},
    {"!BDN"sv, 0, {SIG_OAB, "oab"}, [](Reader &r, Candidate &) { return pstSize(r); },
     [](const uint8_t *h, size_t n) { return n >= 10 && h[8] == 'B' && h[9] == 'A'; }},
    {"!BDN"sv, 0, {SIG_PST, "pst"}, [](Reader &r, Candidate &) { return pstSize(r); }},
    {"\0\0\2\0\x06\x04"sv, 0, {SIG_WKS, "wks"}, [](Reader &r, Candidate &) { return lotusSize(r); }},
    {"\0\0\2\0\x20\x51"sv, 0, {SIG_WQ1, "wq1"}, [](Reader &r, Candidate &) { return lotusSize(r); }},
    {"\xCF\xAD\x12\xFE"sv, 0, {SIG_DBX, "dbx"}, [](Reader &r, Candidate &) { return dbxSize(r); }},
    {"\0\1\0\0Standard Jet DB"sv, 0, {SIG_MDB, "mdb"}, [](Reader &r, Candidate &) { return mdbSize(r); }},
    {"\0\1\0\0Standard ACE DB"sv, 0, {SIG_MDB, "accdb"}, [](Reader &r, Candidate &) { return mdbSize(r); }},
    {"AC10"sv, 0, {SIG_DWG, "dwg"}, untilNextFile, [](const uint8_t *h, size_t n) { return n >= 6 && h[4] >= '0' && h[4] <= '3'; }},
    // Text with a recognisable start
    {"BEGIN:VCARD"sv, 0, {SIG_VCF, "vcf"}, [](Reader &r, Candidate &) { return vcardSize(r); }},
    {"#EXTM3U"sv, 0, {SIG_M3U, "m3u"}, [](Reader &r, Candidate &) { return textEnd(r, 0, nullptr, false); }},
    {"<?xml "sv, 0, {SIG_XML, "xml"}, [](Reader &r, Candidate &) { return xmlSize(r); }},
    {""sv, 0, {SIG_HTML, "html"}, [](Reader &r, Candidate &) { return textEnd(r, 0, "</html>", true); }, htmlStart, {}, {},
     [](uint8_t b) { return b == '<' || b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == 0xEF; }},
    // Archives of the DOS era
    {"\x60\xEA"sv, 0, {SIG_ARJ, "arj"}, [](Reader &r, Candidate &) { return arjSize(r); }},
    {"-l"sv, 2, {SIG_LZH, "lzh"}, [](Reader &r, Candidate &) { return lzhSize(r); },
     [](const uint8_t *h, size_t n) { return n >= 22 && h[6] == '-' && h[0] != 0; }},
    {"HA"sv, 0, {SIG_HA, "ha"}, [](Reader &r, Candidate &) { return haSize(r); },
     [](const uint8_t *h, size_t n) { return n >= 24 && (h[2] || h[3]) && ((h[4] & 0x0F) <= 2 || (h[4] & 0x0F) == 14) && (h[4] >> 4) <= 2; }},
    {"**ACE**"sv, 7, {SIG_ACE, "ace"}, [](Reader &r, Candidate &) { return aceSize(r); }},
    {"ZOO "sv, 0, {SIG_ZOO, "zoo"}, untilNextFile,
     [](const uint8_t *h, size_t n) { return n >= 24 && !std::memcmp(h + 20, "\xDC\xA7\xC4\xFD", 4); }},
    {"\x1AHP%"sv, 0, {SIG_HYP, "hyp"}, untilNextFile},
    {"\x1AST%"sv, 0, {SIG_HYP, "hyp"}, untilNextFile},
    {"\x1F\x9D"sv, 0, {SIG_Z, "Z"}, untilNextFile,
     [](const uint8_t *h, size_t) { return (h[2] & 0x60) == 0 && (h[2] & 0x1F) >= 9 && (h[2] & 0x1F) <= 16; }},
    {"UC2\x1A"sv, 0, {SIG_UC2, "uc2"}, untilNextFile},
    // Two bytes only: the archive must also follow a boundary or the zeros of another file's slack.
    {"\x33\x18"sv, 0, {SIG_AIN, "ain"}, afterSlack},
    {"\x33\x17"sv, 0, {SIG_AIN, "ain"}, afterSlack},
    // Object files and their libraries
    {"\x80"sv, 0, {SIG_OBJ, "obj"}, [](Reader &r, Candidate &) { return omfObjectSize(r); }, omfHeader},
    {"\x82"sv, 0, {SIG_OBJ, "obj"}, [](Reader &r, Candidate &) { return omfObjectSize(r); }, omfHeader},
    {"\xF0"sv, 0, {SIG_LIBMS, "lib"}, [](Reader &r, Candidate &) { return omfLibrarySize(r); },
     [](const uint8_t *h, size_t) { return h[1] == 0x0D || h[1] == 0x1D || h[1] == 0x3D || h[1] == 0x7D || h[1] == 0xFD; }},
    // Models, sound and installers
    {"MM"sv, 0, {SIG_3DS, "3ds"}, [](Reader &r, Candidate &) { return max3dsSize(r); },
     [](const uint8_t *h, size_t n) { return n >= 16 && ((h[6] == 2 && h[7] == 0) || (h[6] == 0x3D && h[7] == 0x3D)); }},
    {"2BIT"sv, 0, {SIG_AVR, "avr"}, [](Reader &r, Candidate &) { return avrSize(r); }},
    {"\x02" "dss"sv, 0, {SIG_DSS, "dss"}, untilNextFile},
    {"\x03" "ds2"sv, 0, {SIG_DSS, "ds2"}, untilNextFile},
    {"\x7A\x1A\x20\x10"sv, 0, {SIG_SIS, "sis"}, [](Reader &r, Candidate &) { return sisxSize(r); }},
    {"\x6D\0\0\x10\x19\x04\0\x10"sv, 4, {SIG_SIS, "sis"}, untilNextFile},
    // Anything else that reads as text
    {""sv, 0, {SIG_TXT, "txt"},
     [](Reader &r, Candidate &c) { return plainTextStart(c.head, c.headLen, c.before) ? plainTextSize(r) : kInvalid; },
     [](const uint8_t *, size_t) { return true; }, {}, {}, [](uint8_t b) { return textByte(b); }, true},
};

// A null selection wants all types. Otherwise it is indexed by signature id and must be long
// enough for the ids used in the table.
bool want(const uint8_t *selection, uint16_t sig) { return !selection || selection[sig]; }

// Lets identifyAt skip a row before running its size function, when none of the types the row can
// lead to is selected. A zero id is an unused slot and is passed over.
bool anyWanted(const Row &row, const uint8_t *selection)
{
    if (want(selection, row.format.id))
        return true;
    for (const NamedId &n : row.also)
        if (n.id && want(selection, n.id))
            return true;
    for (uint16_t s : row.standIns)
        if (s && want(selection, s))
            return true;
    return false;
}

bool magicMatches(const Row &row, const uint8_t *h, size_t n)
{
    // A row without a magic rests on its check alone; lacking one, it can never match.
    if (row.magic.empty())
        return row.check && row.check(h, n);
    // The length test comes first so that memcmp stays inside the buffer: the "ustar" magic at
    // offset 257 needs 262 bytes. The check runs only after the magic has matched.
    if (n < row.offset + row.magic.size() || std::memcmp(h + row.offset, row.magic.data(), row.magic.size()))
        return false;
    return !row.check || row.check(h, n);
}

// The table, indexed for the search: the rows a first byte can start, in table order.
struct Index
{
    // The first byte is the high half of the bit number, so "PK" sets bit 0x504B.
    std::bitset<65536> pairs;              // first two bytes of a magic at offset 0
    std::vector<const Row *> byFirst[256]; // rows to try for a first byte
    std::vector<const Row *> elsewhere;    // rows whose magic lies further in

    Index()
    {
        for (const Row &row : kTable) {
            if (!row.magic.empty() && row.offset == 0) {
                const uint8_t a = uint8_t(row.magic[0]);
                // A magic of one byte, such as 0xFF, says nothing about the second, so all 256
                // pairs are set for it.
                for (int b = 0; b < 256; ++b)
                    if (row.magic.size() == 1 || uint8_t(row.magic[1]) == b)
                        pairs.set(size_t(a) << 8 | size_t(b));
            } else if (row.magic.empty()) {
                // Without a magic only the first byte can be judged, by mayBegin, and any second
                // byte is let through.
                for (int a = 0; a < 256; ++a)
                    if (row.mayBegin(uint8_t(a)))
                        for (int b = 0; b < 256; ++b)
                            pairs.set(size_t(a) << 8 | size_t(b));
            } else {
                // The first two bytes tell nothing about these rows, so mayStartFile compares
                // their magic separately.
                elsewhere.push_back(&row);
            }
            // A row with its magic further in is listed under all 256 first bytes, so identifyAt
            // meets it through byFirst too. Because the outer loop follows kTable, each list keeps
            // the table's order, on which the choice between rows depends.
            for (int a = 0; a < 256; ++a) {
                const bool starts = row.magic.empty() ? row.mayBegin(uint8_t(a))
                                                      : row.offset > 0 || uint8_t(row.magic[0]) == a;
                if (starts)
                    byFirst[a].push_back(&row);
            }
        }
    }
};

const Index &index()
{
    // Built once, on the first call, even if several threads arrive together. That call must come
    // after kTable is initialised, as the index keeps pointers to its rows.
    static const Index table;
    return table;
}

// Whether a sector begins with the magic of a format that has a long one.
bool startsKnownFile(const uint8_t *h, size_t n)
{
    // Short magics turn up by chance inside file data: 64 MiB hold 131072 sectors, so a given pair
    // of bytes would start about two of them in random data and cut the file short. Four bytes or
    // more make this rare.
    for (const Row *row : index().byFirst[h[0]])
        if (row->magic.size() >= 4 && magicMatches(*row, h, n))
            return true;
    return false;
}

} // namespace

const std::vector<Signature> &signatureTable() { return kTable; }

bool mayStartFile(const uint8_t *h, size_t n)
{
    // Some checks read as far as h[3] before they look at n, so fewer than four bytes are refused.
    if (n < 4)
        return false;
    const Index &ix = index();
    // A set pair means only that some row is worth trying; the full magic and the checks are left
    // to identifyAt.
    if (ix.pairs.test(size_t(h[0]) << 8 | h[1]))
        return true;
    for (const Row *row : ix.elsewhere)
        if (n >= row->offset + row->magic.size()
            && !std::memcmp(h + row->offset, row->magic.data(), row->magic.size()))
            return true;
    return false;
}

bool formatClaims(const uint8_t *h, size_t n)
{
    if (n < 4)
        return false;
    // The last-resort text row is left out because its check accepts anything, so it would claim
    // whatever begins with a text byte.
    for (const Row *row : index().byFirst[h[0]])
        if (!row->lastResort && magicMatches(*row, h, n))
            return true;
    for (const Row *row : index().elsewhere)
        if (magicMatches(*row, h, n))
            return true;
    return false;
}

// Fills hit and returns true when a wanted type is found whose length fits. The selection may be
// null, and n must cover the header bytes a check needs, for example 512 for tar.
bool identifyAt(ByteSource &src, int64_t pos, const uint8_t *h, size_t n, const uint8_t *selection,
                FormatHit &hit, int before)
{
    if (!mayStartFile(h, n))
        return false;
    // The limit is the smaller of what is left of the drive and kMaxFile, so a length beyond
    // kMaxFile is refused below as well.
    Reader r(src, pos, std::min<int64_t>(src.size() - pos, kMaxFile));
    // The first row whose magic matches decides for the rows with magic; text is tried last,
    // whenever nothing else took the bytes.
    bool claimed = false;
    for (const Row *row : index().byFirst[h[0]]) {
        if ((claimed && !row->lastResort) || !magicMatches(*row, h, n))
            continue;
        // Set before the selection is looked at, so a format nobody asked for still keeps later
        // rows off its bytes: a header "MM\0*" is taken by the TIFF row and never reaches the 3DS
        // row for "MM". The HTML row has no magic and claims nothing.
        if (!row->magic.empty())
            claimed = true;
        if (!anyWanted(*row, selection))
            continue;
        // The type starts as the row's main one; the size function may replace it.
        Candidate c{h, n, before, row->format.id};
        const int64_t size = row->size(r, c);
        if (!want(selection, c.sig))
            for (uint16_t s : row->standIns)
                if (s && want(selection, s)) {
                    c.sig = s;
                    break;
                }
        if (size != kInvalid && size != 0 && want(selection, c.sig)) {
            hit.signature = c.sig;
            // A negative size that is not kInvalid means the end is unknown; it also passes the
            // comparison below, so such a file is accepted.
            hit.size = size > 0 ? std::min(size, r.limit()) : kUnknown;
            return size <= r.limit(); // a structure that runs past the end of the drive is a fragment
        }
    }
    return false;
}

// The first entry with the id wins, in table order and with a row's main type before its other
// ones. SIG_MDB therefore gives "mdb", although a later row has "accdb" for the same id. An id not
// in the table gives "bin".
const char *extensionFor(uint16_t signature)
{
    for (const Row &row : kTable) {
        if (row.format.id == signature)
            return row.format.extension;
        for (const NamedId &n : row.also)
            if (n.id == signature)
                return n.extension;
    }
    return "bin";
}

} // namespace engine
