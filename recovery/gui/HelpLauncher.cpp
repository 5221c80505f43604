/*
 * Maps a topic to a page in the installed help folder and hands that page to the desktop,
 * reporting a failure of either step in one message box.
 */
#include "recovery/gui/HelpLauncher.h"

#include "recovery/MessageFormat.h"

#include "common/Language.h"
#include "platform/Paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

QString HelpTopicFile(const QString &topic)
{
    const QString file = QDir(platform::resourceFolder(QStringLiteral("thimbleshorepro")))
                             .filePath(QStringLiteral("help/") + topic);
    // isFile also rejects a folder, so an empty topic, which resolves to the help folder itself,
    // yields "".
    return QFileInfo(file).isFile() ? file : QString();
}

void ShowHelpTopic(QWidget *parent, const QString &topic)
{
    const QString file = HelpTopicFile(topic);
    // The message names the bare topic when no page was found, and the full path when the desktop
    // refused to open it.
    if (file.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        QMessageBox::critical(parent, LangStr("Error", "strError"),
                              FormatMessage(LangStr("Can't open help file (%s).", "strCantOpenHelp"),
                                            {file.isEmpty() ? topic : file}));
}
