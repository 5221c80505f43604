#pragma once
// Opens a page of the program's HTML help in the user's browser. A topic is a path below the
// help folder, such as "/files/commandlineoptions.html"; without a browser the page's path is
// printed on standard error.

#include <QString>

namespace HelpOpener {
QString PagePath(const QString &topic); // empty topic: the index page
bool Open(const QString &topic);
inline constexpr char ContentsTopic[] = "/index.html";
inline constexpr char IndexTopic[] = "/files/helpindex.html";
inline constexpr char QuickStartTopic[] = "/files/quickstart.html";
} // namespace HelpOpener
