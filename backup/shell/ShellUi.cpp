#include "backup/shell/ShellUi.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QProcess>

#include <cstdio>

void TShellUi::ShowError(const QString &caption, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
}

void TShellUi::OpenHelpTopic(const QString &topic)
{
    // Help pages live under the resource folder's help/; a topic is a path below it.
    const QString page = platform::resourceFolder() + QLatin1String("help") + topic;
    if (QFileInfo::exists(page))
        QProcess::startDetached(QStringLiteral("xdg-open"), {page});
    else
        std::fprintf(stderr, "Help page not found: %s\n", qPrintable(page));
}
