/*
 * Builds the table of built-in archiver command lines and gives the generic tool list its access
 * to it through TCompressorListTraits. The table is made on the first call and then shared, while
 * the list itself is a separate object that also comes to life on first use. Rows are filled by
 * position, so the struct, the table rows, the field names and the pointer array in
 * CompressorCommandField must all keep the same order. A field added or moved in one of them has
 * to be added or moved in the others.
 */
#include "backup/execution/SettingsCompressors.h"

#include "backup/config/Constants.h"

namespace {

// 7z reads the list file itself ("@list"); "--" would stop it from doing so, but every path
// we hand over is absolute, so none can be read as a switch. -spd: names are never wildcards.
// Passwords go to standard input (modifier I). Info-ZIP reads its list from standard input;
// -nw: no wildcards. GNU tar reads a NUL-separated list verbatim (names never become options).
// The single-file formats go through 7z, which writes a named archive (no redirection needed).
QList<TExternalCompressorCommands> MakeBuiltIns()
{
    // Makes a row for a format that holds a single file. Such a row has no list file, so one add
    // template with %%F serves both AddFiles and AddFilesAndFolders, and the comment command stays
    // empty.
    auto single = [](const QString &name, const QString &type, const QString &ext) {
        // arg() replaces just the numbered marker %1; the %%S, %%A and %%F placeholders have no
        // digit after the percent sign and survive for later expansion. With type "xz" the result
        // is "7z a -txz -y -bd {%%S} -- %%A %%F".
        const QString add = QStringLiteral("7z a -t%1 -y -bd {%%S} -- %%A %%F").arg(type);
        // The type given to 7z and the file extension are separate values because they can differ:
        // BZip uses type "bzip2" but extension "bz2".
        return TExternalCompressorCommands{name,
                                           QStringLiteral("7z x -y -bd -- %%A"),
                                           QStringLiteral("7z e -y -bd -- %%A"),
                                           QStringLiteral("7z t -bd -- %%A"),
                                           QString(),
                                           add,
                                           add,
                                           QStringLiteral("*"),
                                           ext,
                                           QStringLiteral("-mx1"),
                                           QStringLiteral("-mx5"),
                                           QStringLiteral("-mx9")};
    };
    // An empty string holds the place of a field the archiver has no value for, as with the
    // comment command of 7-Zip or the three levels of TAR; leaving it out would shift the later
    // fields. ARJ levels count downwards, so its LevelMin is -m4 and its LevelMax -m1. For TAR,
    // --force-local keeps a colon in the archive name from being read as a remote host,
    // --no-recursion makes a listed folder add only itself, and the --transform expression cuts up
    // to the last slash, turning "a/b/c.txt" into "c.txt".
    return {
        {QStringLiteral("7-Zip"), QStringLiteral("7z x -y -bd {-p%%PI} %%A"),
         QStringLiteral("7z e -y -bd {-p%%PI} %%A"), QStringLiteral("7z t -bd {-p%%PI} %%A"), QString(),
         QStringLiteral("7z a -y -bd -spd {-p%%PI} {%%S} %%A @%%L"),
         QStringLiteral("7z a -y -bd -spd -spf2 {-p%%PI} {%%S} %%A @%%LN"), QStringLiteral("*"),
         QStringLiteral("7z"), QStringLiteral("-mx1"), QStringLiteral("-mx5"), QStringLiteral("-mx9")},
        {QStringLiteral("ARJ"), QStringLiteral("arj x -+ -y {-g?%%PI} -- %%A"),
         QStringLiteral("arj e -+ -y {-g?%%PI} -- %%A"), QStringLiteral("arj t -+ -y {-g?%%PI} -- %%A"),
         QStringLiteral("arj c -+ -y -z -- %%A"),
         QStringLiteral("arj a -+ -y -e {-g?%%PI} {%%S} -- %%A !%%L"),
         QStringLiteral("arj a -+ -y {-g?%%PI} {%%S} -- %%A !%%L"), QString(), QStringLiteral("arj"),
         QStringLiteral("-m4"), QStringLiteral("-m2"), QStringLiteral("-m1")},
        single(QStringLiteral("BZip"), QStringLiteral("bzip2"), QStringLiteral("bz2")),
        single(QStringLiteral("GZip"), QStringLiteral("gzip"), QStringLiteral("gz")),
        {QStringLiteral("RAR"), QStringLiteral("rar x {-p%%PI} -y -c- -kb -- %%A"),
         QStringLiteral("rar e {-p%%PI} -y -c- -kb -- %%A"), QStringLiteral("rar t -y {-p%%PI} -- %%A"),
         QStringLiteral("rar c -y -- %%A"), QStringLiteral("rar a -y -ep {-p%%PI} {%%S} -- %%A @%%L"),
         QStringLiteral("rar a -r0 -y {-p%%PI} {%%S} -- %%A @%%LN"), QStringLiteral("*"),
         QStringLiteral("rar"), QStringLiteral("-m1"), QStringLiteral("-m3"), QStringLiteral("-m5")},
        {QStringLiteral("TAR"), QStringLiteral("tar --force-local -xf %%A"),
         QStringLiteral("tar --force-local --transform=s,.*/,, -xf %%A"),
         QStringLiteral("tar --force-local -tf %%A"), QString(),
         QStringLiteral("tar --force-local --null --verbatim-files-from --no-recursion -cf %%A -T %%LZ"),
         QStringLiteral("tar --force-local --null --verbatim-files-from --no-recursion -cf %%A -T %%LZ"),
         QStringLiteral("*"), QStringLiteral("tar"), QString(), QString(), QString()},
        single(QStringLiteral("XZ"), QStringLiteral("xz"), QStringLiteral("xz")),
        {QStringLiteral("ZIP"), QStringLiteral("unzip -o %%A"), QStringLiteral("unzip -o -j %%A"),
         QStringLiteral("unzip -t %%A"), QStringLiteral("zip -z %%A"),
         QStringLiteral("zip -q -j -nw {%%S} %%A -@%%LI"), QStringLiteral("zip -q -nw {%%S} %%A -@%%LI"),
         QStringLiteral("*"), QStringLiteral("zip"), QStringLiteral("-1"), QStringLiteral("-6"),
         QStringLiteral("-9")},
    };
}

} // namespace

const QList<const char *> &CompressorCommandFieldNames()
{
    // The position in this list is the index CompressorCommandField takes: entry 8,
    // "ArchiveExtension", belongs to field 8 there. As these are also the stored value names,
    // changing a spelling would leave values saved under the old one unread.
    static const QList<const char *> names{"Name",
                                           "Extract",
                                           "ExtractWithoutPaths",
                                           "Test",
                                           "CommentArchive",
                                           "AddFiles",
                                           "AddFilesAndFolders",
                                           "AllFilesMask",
                                           "ArchiveExtension",
                                           "LevelMin",
                                           "LevelMid",
                                           "LevelMax"};
    return names;
}

// Gives access to a field by number, so that generic code can read and write a row without knowing
// its members. The field must be from 0 to 11. The reference points into c and lasts no longer
// than c does.
QString &CompressorCommandField(TExternalCompressorCommands &c, int field)
{
    // Built anew on each call because the addresses belong to the row passed in.
    QString *fields[] = {&c.Name,
                         &c.Extract,
                         &c.ExtractWithoutPaths,
                         &c.Test,
                         &c.CommentArchive,
                         &c.AddFiles,
                         &c.AddFilesAndFolders,
                         &c.AllFilesMask,
                         &c.ArchiveExtension,
                         &c.LevelMin,
                         &c.LevelMid,
                         &c.LevelMax};
    return *fields[field];
}

const QList<TExternalCompressorCommands> &BuiltInCompressors()
{
    // Initialized once, even when several threads arrive together, so the returned reference stays
    // valid and its contents do not change afterwards.
    static const QList<TExternalCompressorCommands> rows = MakeBuiltIns();
    return rows;
}

namespace settings {

const char *TCompressorListTraits::Key() { return RegCompressorsKey; }

// Finds the row by its name, not its position, so the table can be reordered freely; renaming the
// "ZIP" row would break the search. The caller gets a copy.
TExternalCompressorCommands TCompressorListTraits::Fallback()
{
    for (const TExternalCompressorCommands &row : BuiltInCompressors()) {
        if (row.Name == QLatin1String("ZIP"))
            return row;
    }
    // Reached only when no row is named "ZIP"; the result then has twelve empty strings.
    return {};
}

TExternalCompressors &ExternalCompressors()
{
    // One object for the whole program: a change made through the returned reference is seen by
    // every later caller.
    static TExternalCompressors list;
    return list;
}

} // namespace settings
