#pragma once
// File names as the system keeps them (bytes) and as the programs handle them (QString),
// without loss either way.
//
// A name is read as UTF-8. A byte that is not part of a valid UTF-8 sequence (0x80-0xFF)
// becomes the private-use character U+F700 + byte (U+F780-U+F7FF) and turns back into that
// same byte. The bytes of a valid UTF-8 sequence that itself encodes U+F780-U+F7FF are taken
// one by one in the same way, so every byte string decodes to a text that encodes back to it.
// A valid UTF-8 name decodes as plain UTF-8 (index files and logs keep their bytes for it).
//
// Every path built from a listed name goes back to the system through encodeFileName; Qt's
// own file classes would write the stand-in characters as UTF-8 and miss the file.

#include <QByteArray>
#include <QString>

namespace platform {

QString decodeFileName(const char *name, qsizetype length);
QString decodeFileName(const QByteArray &name);
QByteArray encodeFileName(const QString &name);

// The text with every stand-in character written as "\xNN" (for log lines).
QString escapedFileName(const QString &name);

} // namespace platform
