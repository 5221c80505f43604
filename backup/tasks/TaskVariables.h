#pragma once
// Folder-name variables: %name% in task paths and names, replaced by task data, the current
// date and time, environment variables and the user's special folders.
//
// Expansion never fails. A %name% that is no variable stays as it is. Only the first
// occurrence of each name is replaced. A value whose computation would be the 16th nested
// level (fields that refer to themselves through %Destination%, %Source%...) becomes
// VariableErrorMarker instead, so self-references end instead of looping. Nesting is counted
// per thread: the GUI thread and a worker expanding at once do not share a count.

#include <QDateTime>
#include <QString>
#include <QStringList>

class TTask;

// "\\\ERROR!\\\": the value of a variable that cannot be given.
extern const QString VariableErrorMarker;

QString ExpandVariables(const TTask &task, const QString &text);
// The same at a given moment (local time); every date and time variable uses `now`.
QString ExpandVariables(const TTask &task, const QString &text, const QDateTime &now);

// Root stripping of an absolute path: "/home/ann/" gives "home/ann/"; any other text gives
// empty text.
QString ExcludeRoot(const QString &path);

// Names of the task and time variables in table order (without the percent signs).
QStringList TaskVariableNames();

// The month and weekday names used by %MonthOfYearStr% and the like: English until
// SetVariableNamesFromLocale runs (the program calls it once at start-up).
void SetVariableNamesFromLocale();
void ResetVariableNamesToEnglish();
