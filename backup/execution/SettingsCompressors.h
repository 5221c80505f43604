#pragma once
// The program-wide list of external archiver definitions: command templates per archiver,
// kept under the settings root's "External Compressors" key (see ExternalToolList.h).

#include "backup/execution/ExternalToolList.h"

#include <QList>
#include <QString>

struct TExternalCompressorCommands
{
    QString Name;
    QString Extract;
    QString ExtractWithoutPaths;
    QString Test;
    QString CommentArchive;
    QString AddFiles;
    QString AddFilesAndFolders;
    QString AllFilesMask;
    QString ArchiveExtension;
    QString LevelMin;
    QString LevelMid;
    QString LevelMax;

    bool operator==(const TExternalCompressorCommands &) const = default;
};

// The twelve field names, in field order; also the registry value names.
const QList<const char *> &CompressorCommandFieldNames();
QString &CompressorCommandField(TExternalCompressorCommands &c, int field);

// The archivers this program knows on this platform, in list order.
const QList<TExternalCompressorCommands> &BuiltInCompressors();

namespace settings {

// The archiver list: "BUILTIN" never names a row; an unknown name gets the built-in "ZIP" row.
struct TCompressorListTraits
{
    using Commands = TExternalCompressorCommands;
    static const char *Key();
    static const QList<const char *> &FieldNames() { return CompressorCommandFieldNames(); }
    static QString &Field(Commands &c, int field) { return CompressorCommandField(c, field); }
    static const QList<Commands> &BuiltIns() { return BuiltInCompressors(); }
    static bool Findable(const QString &name) { return name != QLatin1String("BUILTIN"); }
    static Commands Fallback();
    static QString Extension(const Commands &c) { return c.ArchiveExtension; }
};

// One archiver row of the settings (the run-time archiver object is ::TExternalCompressor).
using TCompressorDefinition = TExternalDefinition<TExternalCompressorCommands>;
using TExternalCompressors = TExternalToolList<TCompressorListTraits>;

// The program's list (built-in rows until loaded).
TExternalCompressors &ExternalCompressors();

} // namespace settings
