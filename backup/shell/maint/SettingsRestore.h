#pragma once
// Restore half of settings maintenance: replaces the settings branch by a backup script and
// lets the running program take in what it restored (settings, archiver lists, groups, tasks,
// language) without a restart.
//
// A restore runs only while no task runs: a running task would write its own state over the
// restored one when it ends. It is all or nothing: the script is read and checked completely
// first, and applied in one transaction of the store.

#include <QList>
#include <QString>

class TMainData;
class TProgramShell;
struct TRegistryScriptOp;

class TSettingsRestore
{
public:
    TSettingsRestore(TMainData &data, TProgramShell &shell);

    // Why no restore may run now, or empty text.
    QString Refusal() const;
    // Reads and checks the script: it must parse and touch nothing outside the settings
    // branch. False with a message naming the file (and the line) when it is unusable.
    static bool Check(const QString &fileName, QList<TRegistryScriptOp> *ops, QString *error);
    // Check, save what the program holds, apply, read everything again. False with the reason;
    // the store is then unchanged.
    bool Restore(const QString &fileName, QString *error);

private:
    TMainData &m_data;
    TProgramShell &m_shell;
};
