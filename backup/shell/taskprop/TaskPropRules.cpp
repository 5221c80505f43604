/*
 * Rules on names, folder lists and run times, free of any window. MergeChosenFolders builds on
 * DropNestedFolders, and both compare paths with a trailing slash added, so that "/a" does not
 * count as the parent of "/ab". Only MergeChosenFolders changes the task it is given.
 */
#include "backup/shell/taskprop/TaskPropRules.h"

#include "backup/tasks/ScheduleItem.h"
#include "backup/tasks/Task.h"

namespace {

QString WithSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString WithoutSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// For the extension zip, "Docs.v2" becomes "Docs.zip". A leading dot is no extension, so ".config"
// gives ".config.zip", and neither is a dot before a slash: "a.b/c" gives "a.b/c.zip". A current
// name of just ".zip" has no base and is replaced.
QString TTaskPropRules::ArchiveName(const QString &current, const QString &taskName, const QString &ext)
{
    const QString dotExt = QLatin1Char('.') + ext;
    if (!current.isEmpty() && current.endsWith(dotExt, Qt::CaseInsensitive) && current.size() > dotExt.size())
        return current;
    QString base = taskName;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && !base.mid(dot).contains(QLatin1Char('/')))
        base.truncate(dot);
    return base + dotExt;
}

QStringList TTaskPropRules::DropNestedFolders(const QStringList &folders)
{
    QStringList kept;
    for (const QString &f : folders) {
        const QString fs = WithSlash(f);
        bool nested = false;
        for (const QString &other : folders) {
            const QString os = WithSlash(other);
            // The strict length test keeps a folder from being nested in itself; exact repeats are
            // dropped by the contains check below.
            if (fs.size() > os.size() && fs.startsWith(os)) {
                nested = true;
                break;
            }
        }
        if (!nested && !kept.contains(f))
            kept << f;
    }
    return kept;
}

void TTaskPropRules::MergeChosenFolders(TTask &task, const QStringList &chosen, bool includeSubfolders)
{
    const QStringList list = DropNestedFolders(chosen);
    QStringList withSlash;
    for (const QString &f : list)
        withSlash << WithSlash(f);
    TSourceFoldersList &src = task.SourceFolders;
    // Folders that stay keep their existing entry and its own subfolder setting; includeSubfolders
    // applies to added ones only. An empty choice removes every entry.
    std::erase_if(src, [&](const TSourceFolder &s) { return !withSlash.contains(WithSlash(s.Folder)); });
    for (const QString &f : list) {
        // Searches the list as it grows, so "/a" and "/a/" in one choice add a single entry.
        const bool have = std::any_of(src.begin(), src.end(), [&](const TSourceFolder &s) {
            return WithSlash(s.Folder) == WithSlash(f);
        });
        if (!have) {
            TSourceFolder s;
            s.Folder = WithoutSlash(f);
            s.IncludeSubfolders = includeSubfolders;
            src.push_back(s);
        }
    }
    task.ClearExpansions();
}

QList<double> TTaskPropRules::NextRuns(const TTaskScheduleItem &item, double lastRun, int count)
{
    QList<double> runs;
    // Times count in days, so 1.0 / 86400 is one second. Each accepted time must lie after the
    // previous one, which keeps the loop from repeating a time forever.
    double last = lastRun;
    while (runs.size() < count) {
        double next = item.NextRun(last);
        // A run starts at its time or a little later: look again from a second after it.
        if (next <= last)
            next = item.NextRun(last + 1.0 / 86400);
        if (next >= TTaskScheduleItem::Sentinel() || next <= last)
            break;
        runs << next;
        last = next;
    }
    return runs;
}
