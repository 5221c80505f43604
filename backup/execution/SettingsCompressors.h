#pragma once
// The program-wide list of external archiver definitions: command templates per archiver,
// kept under the settings root's "External Compressors" key.
//
// The list is global: workers read it while creating a run's compressor; it changes only on
// the GUI thread (settings dialog), without a lock.

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TSafeRegistry;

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

// One definition of the settings module (the run-time archiver object is ::TExternalCompressor).
class TExternalCompressor
{
public:
    explicit TExternalCompressor(const TExternalCompressorCommands &commands = {},
                                 bool modified = true)
        : Commands(commands), Modified(modified) {}
    TExternalCompressorCommands Commands;
    bool Modified = true; // new or changed since the last Save
};

class TExternalCompressors
{
public:
    TExternalCompressors();

    int Count() const { return int(m_items.size()); }
    TExternalCompressor &Item(int i) { return *m_items.at(size_t(i)); }
    const TExternalCompressor &Item(int i) const { return *m_items.at(size_t(i)); }
    TExternalCompressor &Add(const TExternalCompressorCommands &commands);
    void Clear() { m_items.clear(); }

    // The entry named exactly `name` (the last of several); "BUILTIN" never matches.
    TExternalCompressor *Find(const QString &name) const;
    // Commands of the entry, else those of the built-in "ZIP" row.
    TExternalCompressorCommands CommandsFor(const QString &name) const;
    QString ExtensionFor(const QString &name) const;
    bool Delete(const QString &name);
    // The built-in rows, all modified.
    void RestoreDefaults();

    void Load(TSafeRegistry &reg);
    // Writes modified entries and removes sub-keys of entries no longer listed. False when a
    // write failed (the registry's error text tells why).
    bool Save(TSafeRegistry &reg);

private:
    std::vector<std::unique_ptr<TExternalCompressor>> m_items;
};

// The program's list (built-in rows until loaded).
TExternalCompressors &ExternalCompressors();

} // namespace settings
