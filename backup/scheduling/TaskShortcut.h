#pragma once
// Task shortcuts: desktop entries (.desktop files) that start a task by its ID, on the desktop,
// in the applications menu, among the session's autostart entries or in another folder.

#include <QString>

class TTask;

enum class TShortcutFolder { Desktop, StartMenu, Autorun, Programs, Other };

// The folder of a choice ("Other" gives `other`); empty when there is none.
QString ShortcutFolderPath(TShortcutFolder folder, const QString &other = QString());
// The name the dialog offers: "Start" and the task's name, trimmed.
QString DefaultShortcutName(const TTask &task);
// The file name for a shortcut name: trimmed, any folder part dropped, the text after the last
// "." replaced by "desktop" ("Start Backup 1.5" gives "Start Backup 1.desktop").
QString ShortcutFileName(const QString &name);
// The entry's text.
QString ShortcutText(const TTask &task, const QString &name, bool exitWhenIdle);

// Writes the shortcut (atomically) and gives its path; an empty folder writes nothing and gives
// empty text. False with `error` when the file cannot be written.
bool CreateTaskShortcut(const TTask &task, const QString &name, const QString &folder, bool exitWhenIdle,
                        QString *path, QString *error);
