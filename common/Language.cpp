/*
 * Turns language file text into sections of lower-cased keys, publishes the result through a
 * shared pointer and answers message lookups from it. LoadLanguageFile drops the current file,
 * resolves a name inside the language folder, parses the match and only then stores the pointer
 * that LangStr copies for each lookup. One mutex guards both that pointer and the folder setting.
 * The remaining functions serve the language list: they derive captions from file names, find the
 * entry for a stored setting and turn a new choice back into a setting.
 */
#include "common/Language.h"

#include "platform/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace {

// The published state. Readers copy the pointer under the lock and use their copy without
// it, so a file replaced or released meanwhile stays alive until the last reader is done.
QMutex g_mutex;
std::shared_ptr<const TLanguageFile> g_loaded;
QString g_folder;

// In bytes. A file of exactly this size is still read; one byte more and load returns null.
constexpr qsizetype MaxLanguageFileSize = 16 * 1024 * 1024;

} // namespace

std::shared_ptr<const TLanguageFile> TLanguageFile::parse(const QByteArray &content)
{
    auto file = std::make_shared<TLanguageFile>();
    // Points into m_sections, where a later insertion may move the entries. That is harmless here
    // because the one statement that inserts a section also reassigns this pointer.
    QHash<QString, QString> *section = nullptr;
    QByteArray bytes = content;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        // Trimming also removes the carriage return that splitting a CR LF file at the line feed
        // leaves behind.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // "[ Misc ]" becomes "misc". A header that occurs again continues the section it
            // opened before, since operator[] returns the existing entry.
            section = &file->m_sections[line.mid(1, line.size() - 2).trimmed().toLower()];
            continue;
        }
        if (!section)
            continue; // lines before the first section
        // Only the first equals sign separates: "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        // QHash::insert would overwrite, so this test is what keeps the earlier value, even when
        // the repeat stands under a second header of the same name.
        if (!section->contains(key))
            section->insert(key, line.mid(eq + 1).trimmed());
    }
    return file;
}

std::shared_ptr<const TLanguageFile> TLanguageFile::load(const QString &path)
{
    QFile file(path);
    // The size is checked before anything is read. An empty file passes and gives a valid object
    // without sections, which is not the same as null.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxLanguageFileSize)
        return nullptr;
    return parse(file.readAll());
}

QString TLanguageFile::value(const QString &section, const QString &key, bool *found) const
{
    // Names are lowered exactly as parse stored them; without this a mixed-case lookup would miss.
    // A missing section and a missing key both end in a null string with `found` false.
    const auto s = m_sections.constFind(section.toLower());
    if (s != m_sections.cend()) {
        const auto v = s->constFind(key.toLower());
        if (v != s->cend()) {
            if (found)
                *found = true;
            return *v;
        }
    }
    if (found)
        *found = false;
    return QString();
}

bool TLanguageFile::hasSection(const QString &section) const
{
    return m_sections.contains(section.toLower());
}

std::shared_ptr<const TLanguageFile> LoadedLanguageFile()
{
    // Held just long enough to copy the pointer; the lookups themselves run unlocked.
    QMutexLocker lock(&g_mutex);
    return g_loaded;
}

QString LangStr(const QString &def, const QString &key)
{
    const std::shared_ptr<const TLanguageFile> file = LoadedLanguageFile();
    if (!file)
        return def;
    const QString value = file->value(QStringLiteral("Misc"), key);
    if (value.trimmed().isEmpty())
        return def;
    if (!value.contains(QLatin1String("*|*")))
        return value;
    const QStringList pieces = value.split(QLatin1String("*|*"));
    QString result;
    // Joins all pieces but the last, which is appended after the loop: "a*|*b*|*c" gives "a", then
    // "a\r\nb", and finally "a\r\nb\r\nc".
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (result.isEmpty())
            result = pieces.at(i);
        else
            result += QLatin1String("\r\n") + pieces.at(i);
    }
    result += QLatin1String("\r\n") + pieces.last();
    return result;
}

QString LanguageFolder()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_folder.isEmpty())
            return g_folder;
    }
    return platform::resourceFolder();
}

void SetLanguageFolder(const QString &folder)
{
    QMutexLocker lock(&g_mutex);
    // A missing slash is added because LoadLanguageFile simply appends the file name. An empty
    // folder stays empty, which makes LanguageFolder return the default again.
    g_folder = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void ReleaseLanguageFile()
{
    // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // released first.
    std::shared_ptr<const TLanguageFile> old; // freed after the lock, once readers let go
    QMutexLocker lock(&g_mutex);
    old.swap(g_loaded);
}

bool LoadLanguageFile(const QString &name)
{
    // Releasing first means that each failure below leaves no file loaded, and LangStr returns its
    // defaults. The mutex is not recursive and is taken inside this call and in LanguageFolder, so
    // it must not be held here.
    ReleaseLanguageFile();
    // The setting names a file in the language folder, never a path elsewhere.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        || name == QLatin1String("."))
        return false;
    const QString folder = LanguageFolder();
    QString path = folder + name;
    if (!QFileInfo(path).isFile()) {
        // The setting holds the list's spelling ("German.lng") of a file that may be named
        // "german.LNG" on this case-sensitive file system.
        path.clear();
        // Reached only when the exact spelling is missing. If several names differ just in case,
        // the first one listed is taken.
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().compare(name, Qt::CaseInsensitive) == 0) {
                path = it.filePath();
                break;
            }
        }
        if (path.isEmpty())
            return false;
    }
    // Reading and parsing happen before the lock is taken, so readers wait only for the pointer to
    // be moved.
    std::shared_ptr<const TLanguageFile> file = TLanguageFile::load(path);
    if (!file)
        return false;
    QMutexLocker lock(&g_mutex);
    g_loaded = std::move(file);
    return true;
}

QString LanguageCaption(const QString &fileName)
{
    QString base = fileName;
    // Only the last extension goes: "my.Own.lng" becomes "My.own".
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    base = base.toLower();
    if (!base.isEmpty())
        base[0] = base.at(0).toUpper();
    return base;
}

bool LanguageHasFlag(const QString &caption)
{
    static const QStringList flagged = {
        QStringLiteral("English"), QStringLiteral("Dutch"),    QStringLiteral("Russian"),
        QStringLiteral("German"),  QStringLiteral("Francais"), QStringLiteral("Spanish"),
        QStringLiteral("Polski"),  QStringLiteral("Japanese"),
    };
    // The comparison is case-sensitive and relies on the spelling LanguageCaption produces.
    return flagged.contains(caption);
}

QList<TLanguageEntry> LanguageList(const QString &folder)
{
    QList<TLanguageEntry> list;
    // Index 0 must stay the English entry: LanguageListSelection falls back to it and
    // ApplyLanguageSelection takes it as "no file".
    list.append({QStringLiteral("English (Default)"), QString(), true});
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // The size test leaves out a file named just ".lng", whose caption would be empty.
        if (!name.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive) || name.size() <= 4)
            continue;
        const QString caption = LanguageCaption(name);
        list.append({caption, name, LanguageHasFlag(caption)});
    }
    return list;
}

int LanguageListSelection(const QList<TLanguageEntry> &list, const QString &language)
{
    // Starts behind the English entry. An empty setting, or one whose file is gone, matches
    // nothing and selects entry 0.
    for (int i = 1; i < list.size(); ++i) {
        if (QString::compare(list.at(i).caption + QLatin1String(".lng"), language, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

QString ApplyLanguageSelection(const QList<TLanguageEntry> &list, int opened, int selected,
                               const QString &language)
{
    // An index outside the list, such as -1 for no selection, also keeps the setting.
    if (selected == opened || selected < 0 || selected >= list.size())
        return language;
    if (selected == 0) {
        ReleaseLanguageFile();
        return QString();
    }
    // Built from the caption, not from fileName: "german.LNG" is stored as "German.lng", and the
    // search in LoadLanguageFile ignores case to find it.
    const QString name = list.at(selected).caption + QLatin1String(".lng");
    LoadLanguageFile(name);
    return name;
}
