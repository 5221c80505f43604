/*
 * Answers text lookups from a cache that each thread owns, so no lock is needed, and asks LangStr
 * only on a miss.
 */
#include "backup/execution/StorageText.h"

#include "backup/execution/TaskCustomLauncher.h"
#include "common/Language.h"

#include <QHash>

#include <memory>

QString StorageText(const char *def, const char *key)
{
    struct Cached
    {
        std::shared_ptr<const TLanguageFile> file; // held, so its address is not reused meanwhile
        QString text;
    };
    thread_local QHash<const char *, Cached> cache;
    const std::shared_ptr<const TLanguageFile> file = LoadedLanguageFile();
    auto it = cache.find(key);
    // A different file pointer means the language changed; the stale entry then falls through and
    // is replaced by the insert below.
    if (it != cache.end() && it->file == file)
        return it->text;
    const QString text = LangStr(QString::fromUtf8(def), QString::fromLatin1(key));
    cache.insert(key, Cached{file, text});
    return text;
}

QString StorageFormat(const QString &format, const QStringList &values)
{
    return FormatMessage(format, values);
}
