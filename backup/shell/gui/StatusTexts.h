#pragma once
// The texts of the main window's three status panels.

#include <QString>

class TMainData;
class TTask;

struct TStatusTexts
{
    QString total;    // "%d Task(s)" of the selected group; empty without a group node
    QString running;  // "%d Task(s) Running"
    QString progress; // the selected running task's progress, else empty
};

// `group` is the selected node's caption (the "All Tasks" text for the root, empty for none).
TStatusTexts StatusTexts(const TMainData &data, const QString &group, const TTask *selected);
QString TaskProgressText(const TTask &task);
