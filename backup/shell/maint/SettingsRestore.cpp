/*
 * Puts a settings script back into the registry store and makes the running program take it in.
 * Restore drives the rest: Refusal must give no reason, Check must accept the whole script, the
 * program's own settings are saved, and then the operations are applied. Settings are read again
 * next, followed by the tasks, the language, the event starts and the window state. Keys are
 * compared in one folded form throughout, and failures travel back as false plus a text.
 */
#include "backup/shell/maint/SettingsRestore.h"

#include "backup/config/Constants.h"
#include "backup/config/RegistryScript.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskThread.h"
#include "backup/scheduling/EventStarts.h"
#include "backup/scheduling/Scheduler.h"
#include "backup/shell/ProgramShell.h"
#include "backup/tasks/MainData.h"
#include "common/Language.h"
#include "platform/RegistryStore.h"

namespace {

// Returns false so that a caller can report and leave in one statement. A null `error` is allowed
// and drops the text.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Registry key names ignore case, so both sides of a comparison go through here.
QString folded(const QString &key) { return platform::RegistryStore::normalizeKey(key).toLower(); }

// Folded on the first call and kept, as each operation of a script is compared with it.
const QString &branch()
{
    static const QString b = folded(QLatin1String(RegBranchPath));
    return b;
}

// The backslash is part of the prefix so that a sibling key does not pass: for a branch a\b, the
// key a\b\c is inside but a\bc is not.
bool insideBranch(const QString &key)
{
    const QString k = folded(key);
    return k == branch() || k.startsWith(branch() + QLatin1Char('\\'));
}

} // namespace

TSettingsRestore::TSettingsRestore(TMainData &data, TProgramShell &shell)
    : m_data(data)
    , m_shell(shell)
{
}

QString TSettingsRestore::Refusal() const
{
    // Either sign of a running task is enough to refuse: the task list's own state or the count of
    // task threads.
    if (m_data.AnyRunning(TMainData::AllTasksCaption()) || TTaskThread::RunningTaskCount() > 0)
        return QStringLiteral(
            "Settings cannot be restored while a task is running. Wait until every task has "
            "finished (or stop the running tasks), then try again.");
    for (const auto &t : m_data.Tasks())
        if (t->Editing)
            return QStringLiteral(
                "Settings cannot be restored while a task is being edited. Close the task's "
                "properties dialog, then try again.");
    return {};
}

// `*ops` is assigned only on success, so a caller's list keeps its content when the script is
// refused.
bool TSettingsRestore::Check(const QString &fileName, QList<TRegistryScriptOp> *ops, QString *error)
{
    QByteArray content;
    QString why;
    if (!ReadRegistryScriptFile(fileName, &content, &why))
        return setError(error, why);
    QList<TRegistryScriptOp> parsed;
    if (!ParseRegistryScript(content, &parsed, &why))
        return setError(error, QStringLiteral("%1 is not a usable settings backup: %2").arg(fileName, why));
    // A script can parse without error and still name nothing; it is refused rather than reported
    // as restored.
    if (parsed.isEmpty())
        return setError(error, QStringLiteral("%1 holds no settings.").arg(fileName));
    // One key outside the branch refuses the whole script, whatever kind of operation names it.
    for (const TRegistryScriptOp &op : std::as_const(parsed)) {
        if (!insideBranch(op.key))
            return setError(error,
                            QStringLiteral("%1 is not a Brackenhold settings backup: line %2 names the key "
                                           "\"%3\", which lies outside the program's settings.")
                                .arg(fileName)
                                .arg(op.line)
                                .arg(op.key));
    }
    *ops = parsed;
    return true;
}

bool TSettingsRestore::Restore(const QString &fileName, QString *error)
{
    if (const QString refusal = Refusal(); !refusal.isEmpty())
        return setError(error, refusal);
    QList<TRegistryScriptOp> ops;
    if (!Check(fileName, &ops, error))
        return false;
    // A whole backup (it holds the branch's own key) replaces the branch, so that what was
    // added since the backup goes as well; a partial script only sets what it names.
    for (const TRegistryScriptOp &op : std::as_const(ops)) {
        // A script that creates the branch key and then a subkey becomes: delete the branch,
        // create it, create the subkey. The deletion has to come first, or it would remove what
        // the script has just set.
        if (op.kind == TRegistryScriptOp::CreateKey && folded(op.key) == branch()) {
            TRegistryScriptOp clear;
            clear.kind = TRegistryScriptOp::DeleteKey;
            clear.key = QLatin1String(RegBranchPath);
            clear.line = op.line;
            // Prepending can move the list's items, so `op` and the loop's iterators must not be
            // used after this; the loop ends at once.
            ops.prepend(clear);
            break;
        }
    }
    // What the program holds is saved first: reading the store again afterwards writes only
    // this program's own changes, and there must be none left to write over the backup.
    QString why;
    if (!m_shell.SaveAllSettings(&why))
        return setError(
            error,
            QStringLiteral("The current settings could not be saved, so nothing was restored: %1").arg(why));
    if (!ImportRegistryOps(platform::RegistryStore::threadDefault(), ops, &why))
        return setError(error, QStringLiteral("%1 could not be restored: %2").arg(fileName, why));

    // Taken before LoadSettings replaces it, to tell below whether the language file has to be
    // changed.
    const QString language = Settings().Language.get();
    LoadSettings();
    const TMainData::ReloadResult reloaded = m_data.Reload();
    if (Settings().Language.get() != language) {
        if (Settings().Language.isEmpty())
            ReleaseLanguageFile();
        else
            LoadLanguageFile(Settings().Language.get());
    }
    m_shell.EventStarts().Rearm();
    RefreshWindowState();
    // Reported last, so that language, event starts and window state follow the restored settings
    // even when the tasks could not be read.
    if (reloaded == TMainData::ReloadResult::Failed)
        return setError(
            error, QStringLiteral("The settings were restored, but the tasks could not be read again: %1. "
                                  "They are read when the program starts again.")
                       .arg(m_data.ErrorString()));
    return true;
}
