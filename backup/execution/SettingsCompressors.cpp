#include "backup/execution/SettingsCompressors.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"

#include <QSet>

namespace {

// 7z reads the list file itself ("@list"); "--" would stop it from doing so, but every path
// we hand over is absolute, so none can be read as a switch. -spd: names are never wildcards.
// Passwords go to standard input (modifier I). Info-ZIP reads its list from standard input;
// -nw: no wildcards. GNU tar reads a NUL-separated list verbatim (names never become options).
// The single-file formats go through 7z, which writes a named archive (no redirection needed).
QList<TExternalCompressorCommands> MakeBuiltIns()
{
    auto single = [](const QString &name, const QString &type, const QString &ext) {
        const QString add = QStringLiteral("7z a -t%1 -y -bd {%%S} -- %%A %%F").arg(type);
        return TExternalCompressorCommands{
            name,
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
    return {
        {QStringLiteral("7-Zip"),
         QStringLiteral("7z x -y -bd {-p%%PI} %%A"),
         QStringLiteral("7z e -y -bd {-p%%PI} %%A"),
         QStringLiteral("7z t -bd {-p%%PI} %%A"),
         QString(),
         QStringLiteral("7z a -y -bd -spd {-p%%PI} {%%S} %%A @%%L"),
         QStringLiteral("7z a -y -bd -spd -spf2 {-p%%PI} {%%S} %%A @%%LN"),
         QStringLiteral("*"),
         QStringLiteral("7z"),
         QStringLiteral("-mx1"),
         QStringLiteral("-mx5"),
         QStringLiteral("-mx9")},
        {QStringLiteral("ARJ"),
         QStringLiteral("arj x -+ -y {-g?%%PI} -- %%A"),
         QStringLiteral("arj e -+ -y {-g?%%PI} -- %%A"),
         QStringLiteral("arj t -+ -y {-g?%%PI} -- %%A"),
         QStringLiteral("arj c -+ -y -z -- %%A"),
         QStringLiteral("arj a -+ -y -e {-g?%%PI} {%%S} -- %%A !%%L"),
         QStringLiteral("arj a -+ -y {-g?%%PI} {%%S} -- %%A !%%L"),
         QString(),
         QStringLiteral("arj"),
         QStringLiteral("-m4"),
         QStringLiteral("-m2"),
         QStringLiteral("-m1")},
        single(QStringLiteral("BZip"), QStringLiteral("bzip2"), QStringLiteral("bz2")),
        single(QStringLiteral("GZip"), QStringLiteral("gzip"), QStringLiteral("gz")),
        {QStringLiteral("RAR"),
         QStringLiteral("rar x {-p%%PI} -y -c- -kb -- %%A"),
         QStringLiteral("rar e {-p%%PI} -y -c- -kb -- %%A"),
         QStringLiteral("rar t -y {-p%%PI} -- %%A"),
         QStringLiteral("rar c -y -- %%A"),
         QStringLiteral("rar a -y -ep {-p%%PI} {%%S} -- %%A @%%L"),
         QStringLiteral("rar a -r0 -y {-p%%PI} {%%S} -- %%A @%%LN"),
         QStringLiteral("*"),
         QStringLiteral("rar"),
         QStringLiteral("-m1"),
         QStringLiteral("-m3"),
         QStringLiteral("-m5")},
        {QStringLiteral("TAR"),
         QStringLiteral("tar --force-local -xf %%A"),
         QStringLiteral("tar --force-local --transform=s,.*/,, -xf %%A"),
         QStringLiteral("tar --force-local -tf %%A"),
         QString(),
         QStringLiteral("tar --force-local --null --verbatim-files-from --no-recursion -cf %%A -T %%LZ"),
         QStringLiteral("tar --force-local --null --verbatim-files-from --no-recursion -cf %%A -T %%LZ"),
         QStringLiteral("*"),
         QStringLiteral("tar"),
         QString(),
         QString(),
         QString()},
        single(QStringLiteral("XZ"), QStringLiteral("xz"), QStringLiteral("xz")),
        {QStringLiteral("ZIP"),
         QStringLiteral("unzip -o %%A"),
         QStringLiteral("unzip -o -j %%A"),
         QStringLiteral("unzip -t %%A"),
         QStringLiteral("zip -z %%A"),
         QStringLiteral("zip -q -j -nw {%%S} %%A -@%%LI"),
         QStringLiteral("zip -q -nw {%%S} %%A -@%%LI"),
         QStringLiteral("*"),
         QStringLiteral("zip"),
         QStringLiteral("-1"),
         QStringLiteral("-6"),
         QStringLiteral("-9")},
    };
}

} // namespace

const QList<const char *> &CompressorCommandFieldNames()
{
    static const QList<const char *> names{
        "Name", "Extract", "ExtractWithoutPaths", "Test", "CommentArchive", "AddFiles",
        "AddFilesAndFolders", "AllFilesMask", "ArchiveExtension", "LevelMin", "LevelMid",
        "LevelMax"};
    return names;
}

QString &CompressorCommandField(TExternalCompressorCommands &c, int field)
{
    QString *fields[] = {&c.Name, &c.Extract, &c.ExtractWithoutPaths, &c.Test,
                         &c.CommentArchive, &c.AddFiles, &c.AddFilesAndFolders,
                         &c.AllFilesMask, &c.ArchiveExtension, &c.LevelMin, &c.LevelMid,
                         &c.LevelMax};
    return *fields[field];
}

const QList<TExternalCompressorCommands> &BuiltInCompressors()
{
    static const QList<TExternalCompressorCommands> rows = MakeBuiltIns();
    return rows;
}

namespace settings {

TExternalCompressors::TExternalCompressors()
{
    RestoreDefaults();
}

TExternalCompressor &TExternalCompressors::Add(const TExternalCompressorCommands &commands)
{
    m_items.push_back(std::make_unique<TExternalCompressor>(commands, true));
    return *m_items.back();
}

TExternalCompressor *TExternalCompressors::Find(const QString &name) const
{
    if (name == QLatin1String("BUILTIN"))
        return nullptr;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if ((*it)->Commands.Name == name)
            return it->get();
    }
    return nullptr;
}

TExternalCompressorCommands TExternalCompressors::CommandsFor(const QString &name) const
{
    if (const TExternalCompressor *c = Find(name))
        return c->Commands;
    for (const TExternalCompressorCommands &row : BuiltInCompressors()) {
        if (row.Name == QLatin1String("ZIP"))
            return row;
    }
    return {};
}

QString TExternalCompressors::ExtensionFor(const QString &name) const
{
    return CommandsFor(name).ArchiveExtension;
}

bool TExternalCompressors::Delete(const QString &name)
{
    TExternalCompressor *c = Find(name);
    if (!c)
        return false;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() == c) {
            m_items.erase(it);
            return true;
        }
    }
    return false;
}

void TExternalCompressors::RestoreDefaults()
{
    m_items.clear();
    for (const TExternalCompressorCommands &row : BuiltInCompressors())
        Add(row);
}

void TExternalCompressors::Load(TSafeRegistry &reg)
{
    if (!reg.KeyExists(QLatin1String(RegCompressorsKey))) {
        RestoreDefaults();
        return;
    }
    m_items.clear();
    if (!reg.OpenKeyReadOnly(QLatin1String(RegCompressorsKey)))
        return;
    const QStringList names = reg.GetKeyNames();
    reg.CloseKey();
    const QList<const char *> &fields = CompressorCommandFieldNames();
    for (const QString &key : names) {
        if (!reg.OpenKeyReadOnly(QLatin1String(RegCompressorsKey) + u'\\' + key))
            continue;
        TExternalCompressorCommands c;
        c.Name = key;
        for (int f = 0; f < fields.size(); ++f) {
            QString &value = CompressorCommandField(c, f);
            value = reg.ReadString(QLatin1String(fields[f]), value);
        }
        reg.CloseKey();
        m_items.push_back(std::make_unique<TExternalCompressor>(c, false));
    }
}

bool TExternalCompressors::Save(TSafeRegistry &reg)
{
    const QString root = QLatin1String(RegCompressorsKey);
    bool ok = reg.OpenKey(root, true);
    reg.CloseKey();
    const QList<const char *> &fields = CompressorCommandFieldNames();
    QSet<QString> kept;
    for (auto &item : m_items) {
        const QString &name = item->Commands.Name;
        // A name with a key separator would write into another key; such an entry stays
        // modified (unsaved) instead.
        if (name.isEmpty() || name.contains(u'\\')) {
            ok = false;
            continue;
        }
        kept.insert(name.toLower());
        // Every row is written: the settings' save compares what it would write with what was
        // loaded, and writes only what differs.
        if (!reg.OpenKey(root + u'\\' + name, true)) {
            ok = false;
            continue;
        }
        bool written = true;
        for (int f = 0; f < fields.size(); ++f)
            written = reg.PlainWriteString(QLatin1String(fields[f]),
                                           CompressorCommandField(item->Commands, f))
                      && written;
        reg.CloseKey();
        if (written)
            item->Modified = false;
        ok = ok && written;
    }
    if (reg.OpenKey(root, false)) {
        const QStringList present = reg.GetKeyNames();
        for (const QString &key : present) {
            if (!kept.contains(key.toLower()))
                reg.DeleteKey(key);
        }
        reg.CloseKey();
    }
    return ok;
}

TExternalCompressors &ExternalCompressors()
{
    static TExternalCompressors list;
    return list;
}

} // namespace settings
