#pragma once
// The parsers behind the signature table: each reads a file's structure from its first byte and
// returns where the file ends. kInvalid: the bytes are not (or no longer) such a file; kUnknown:
// the structure is sound but does not tell its end.

#include "recovery/engine/Reader.h"

#include <cstdint>
#include <string>

namespace engine::parse {

constexpr int64_t kInvalid = -2;
constexpr int64_t kUnknown = -1;
constexpr int64_t kMaxFile = int64_t(4) << 30; // the longest extent a parser follows

bool printable4(const uint8_t *p);

// Pictures
int64_t jpegSize(Reader &r);
int64_t pngSize(Reader &r);
int64_t gifSize(Reader &r);
int64_t bmpSize(Reader &r);
int64_t icoSize(Reader &r);
int64_t wmfSize(Reader &r);
int64_t psdSize(Reader &r);
int64_t tiffSize(Reader &r, bool le, std::string *make);
int64_t pspSize(Reader &r);

// Containers, archives and executables; those taking sig name the application they found.
int64_t riffSize(Reader &r, bool bigEndian);
int64_t mp4Size(Reader &r, uint16_t &sig);
int64_t ole2Size(Reader &r, uint16_t &sig);
int64_t zipSize(Reader &r, uint16_t &sig);
int64_t gzipSize(Reader &r);
int64_t bzip2Size(Reader &r);
int64_t sevenZipSize(Reader &r);
int64_t rarSize(Reader &r);
bool tarHeaderOk(const uint8_t *h);
int64_t tarSize(Reader &r);
int64_t arSize(Reader &r);
int64_t cabSize(Reader &r);
int64_t elfSize(Reader &r, uint16_t &sig);
int64_t mzSize(Reader &r, uint16_t &sig);

// Sound and video
int mp3FrameLength(const uint8_t *h);
int64_t mp3Size(Reader &r, bool id3);
int64_t oggSize(Reader &r);
int64_t midiSize(Reader &r);
int64_t auSize(Reader &r);
int64_t vocSize(Reader &r);
extern const uint8_t kAsfHeader[16];
int64_t asfSize(Reader &r, uint16_t &sig);
int64_t rmSize(Reader &r);
int64_t mpegPsSize(Reader &r);

// Documents
int64_t pdfSize(Reader &r);
int64_t rtfSize(Reader &r);
int64_t textEnd(Reader &r, int64_t from, const char *closing, bool caseless);
int64_t wriSize(Reader &r);
int64_t hlpSize(Reader &r);
int64_t chmSize(Reader &r);
int64_t ttfSize(Reader &r);
int64_t pstSize(Reader &r);
int64_t epsBinarySize(Reader &r);
int64_t lotusSize(Reader &r);

// Plain text: whether a text file may begin here (before: the byte before, -1 at a boundary)
bool textByte(int c);
bool plainTextStart(const uint8_t *head, size_t headLen, int before);
int64_t plainTextSize(Reader &r);
int64_t vcardSize(Reader &r);
int64_t xmlSize(Reader &r);

// Archives of the DOS era and object files
int64_t arjSize(Reader &r);
int64_t lzhSize(Reader &r);
int64_t haSize(Reader &r);
int64_t aceSize(Reader &r);
int64_t omfObjectSize(Reader &r);
int64_t omfLibrarySize(Reader &r);

// Camera raw files, models, sound and installers
int64_t rafSize(Reader &r);
int64_t mrwSize(Reader &r);
int64_t max3dsSize(Reader &r);
int64_t avrSize(Reader &r);
int64_t sisxSize(Reader &r);
int64_t crwSize(Reader &r);

// Mail folders, databases, linear executables and word processor files
int64_t dbxSize(Reader &r);
int64_t mdbSize(Reader &r);
int64_t leSize(Reader &r, int64_t header);
int64_t wpcSize(Reader &r);

} // namespace engine::parse
