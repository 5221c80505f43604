#pragma once
// The settings store and the task collection as the task commands of brackenholdctl use them:
// opened once, tasks found by ID or name, changes saved and announced to a running instance.
// Every failure is printed on standard error; the caller returns ExitCode().

#include "backup/config/SafeRegistry.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QString>

#include <memory>

class TCtlSession
{
public:
    // A damaged store is reported (and, for a command that `writes`, moved aside first).
    // `remembering` as TMainData::LoadAll takes it: a command that changes only the tasks it
    // names loads OnRequest and tracks them (Find does), so its save leaves every other task be.
    explicit TCtlSession(bool writes = true,
                         TMainData::Remembering remembering = TMainData::Remembering::AllTasks);

    bool IsOpen() const { return m_data != nullptr; }
    TMainData &Data() { return *m_data; }
    platform::RegistryStore &Store() { return m_store; }
    TSafeRegistry &Reg() { return *m_reg; }
    int ExitCode() const { return m_exitCode; }

    // The task with this ID, else the one task with this name (a name that several tasks
    // share is refused). Null when none (ExitCode() 2, the message printed) or when the store
    // did not open (ExitCode() as set then).
    TTask *Find(const QString &idOrName);
    // Every task that `idsOrNames` names, in order; empty when one is not found.
    QList<TTask *> FindAll(const QStringList &idsOrNames);
    // Saves what changed and tells a running instance; 0, else 1 with the message printed.
    int Save();
    // Tells a running instance that the store changed (after a change written directly).
    static void Announce();

    // Prints "brackenholdctl: TEXT" on standard error and gives `code`.
    static int Fail(int code, const QString &text);

private:
    // The thread's connection, which the program-wide settings are read and saved through too:
    // one connection opened per command, not two.
    platform::RegistryStore &m_store;
    std::unique_ptr<TSafeRegistry> m_reg;
    std::unique_ptr<TMainData> m_data;
    int m_exitCode = 0;
};
