/*
 * Turns a help topic into a file path and opens it in the browser, falling back to the index page
 * when the file does not exist.
 */
#include "backup/shell/gui/HelpOpener.h"

#include "platform/Paths.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

namespace HelpOpener {

QString PagePath(const QString &topic)
{
    QString t = topic.isEmpty() ? QString::fromLatin1(ContentsTopic) : topic;
    if (!t.startsWith(QLatin1Char('/')))
        t.prepend(QLatin1Char('/'));
    // "help" is appended directly, so the folder has to end in a separator. The topic
    // "files/quickstart.html" becomes "help/files/quickstart.html" below it.
    return platform::resourceFolder(QStringLiteral("brackenhold")) + QLatin1String("help") + t;
}

bool Open(const QString &topic)
{
    QString page = PagePath(topic);
    if (!QFileInfo::exists(page))
        page = PagePath(QString());
    const bool browser = !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    if (browser && QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        return true;
    std::fprintf(stderr, "Help: %s\n", qPrintable(page));
    return false;
}

} // namespace HelpOpener
