#pragma once
// Interface language files ("*.lng", INI layout, UTF-8) and the message lookup LangStr.
//
// At most one file is loaded at a time. It is published as an immutable snapshot: a lookup
// on any thread holds the snapshot it started with, so loading or releasing on the main
// thread never lets a reader see a half-replaced or freed file.

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

// One parsed language file: sections of key/value entries, both compared without regard to
// case. The first of two equal keys in a section wins.
class TLanguageFile
{
public:
    static std::shared_ptr<const TLanguageFile> parse(const QByteArray &content);
    static std::shared_ptr<const TLanguageFile> load(const QString &path); // null when unreadable

    // The raw (trimmed) value; `found` tells a missing key from an empty value.
    QString value(const QString &section, const QString &key, bool *found = nullptr) const;
    bool hasSection(const QString &section) const;

private:
    QHash<QString, QHash<QString, QString>> m_sections; // lower-cased names
};

// The translated message for `key` from section "Misc", or `def` when no file is loaded or
// the file has no usable (non-blank) text for it. "*|*" in a translation is a line break
// (CR LF). Safe from any thread.
QString LangStr(const QString &def, const QString &key);
// The same for texts written in the source: `def` is UTF-8, `key` ASCII.
inline QString LangStr(const char *def, const char *key)
{
    return LangStr(QString::fromUtf8(def), QString::fromLatin1(key));
}

// Releases the loaded file, then loads <language folder>/<name> when it exists. Returns
// whether a file is loaded afterwards. Main thread only.
bool LoadLanguageFile(const QString &name);
// Releases the loaded file; every lookup gives English afterwards. Main thread only.
void ReleaseLanguageFile();
// The loaded file, or null; the snapshot stays valid for as long as the caller holds it.
std::shared_ptr<const TLanguageFile> LoadedLanguageFile();

// The folder language files are read from: platform::resourceFolder() unless set.
QString LanguageFolder();
void SetLanguageFolder(const QString &folder);

// The language list of the preferences: "English (Default)" first, then every "*.lng" file
// of the folder (extension compared without regard to case) in the order the file system
// lists them.
struct TLanguageEntry
{
    QString caption;  // "English (Default)" or the file name's base, e.g. "Dutch"
    QString fileName; // empty for English
    bool hasFlag = false;
};

QString LanguageCaption(const QString &fileName); // "DUTCH.LNG" -> "Dutch"
bool LanguageHasFlag(const QString &caption);
QList<TLanguageEntry> LanguageList(const QString &folder = LanguageFolder());
// Index of the entry selected when the list opens for the setting `language`.
int LanguageListSelection(const QList<TLanguageEntry> &list, const QString &language);
// Applies the choice made in the list on OK: nothing changes unless `selected` differs from
// `opened`; entry 0 clears the setting and releases the file, any other entry sets the
// setting to caption + ".lng" and loads it. Returns the new value of the setting.
QString ApplyLanguageSelection(const QList<TLanguageEntry> &list, int opened, int selected,
                               const QString &language);
