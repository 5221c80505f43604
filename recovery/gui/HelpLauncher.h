#pragma once
// The help pages (share/thimbleshorepro/help/) opened in the desktop's browser.

#include <QString>

class QWidget;

// The file of a help topic ("contents.html"); "" when the help folder has no such page.
QString HelpTopicFile(const QString &topic);
// Opens the topic; tells the user when it cannot be shown.
void ShowHelpTopic(QWidget *parent, const QString &topic);
