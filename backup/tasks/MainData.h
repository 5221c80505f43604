#pragma once
// The program's collection of tasks, the user's task groups and the table of registered task
// hot keys. Used on the GUI thread only; workers reach their own task, never the collection.
//
// Tasks are added and removed through the methods below so that look-ups by ID stay indexed.
// Code that changes the ID of a task already in the collection calls Reindex().

#include "backup/config/StoredTree.h"
#include "backup/tasks/Task.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class TSafeRegistry;

namespace platform {
class HotKeyRegistrar;
}

using TTasksList = std::vector<std::unique_ptr<TTask>>;

class TMainData
{
public:
    static constexpr int MaxHotKeys = 100;
    // The identifier CanRegisterHotKey tries: none of the task identifiers 0..99 and not the
    // main window's 9999.
    static constexpr int HotKeyTestId = 10000;

    // Reads and writes through `reg` when given (not owned), else through an own registry
    // object on the default store; hot keys go through `registrar` when given, else through
    // the process's registrar.
    explicit TMainData(TSafeRegistry *reg = nullptr, platform::HotKeyRegistrar *registrar = nullptr);
    ~TMainData();
    TMainData(const TMainData &) = delete;
    TMainData &operator=(const TMainData &) = delete;

    QStringList Groups;
    std::array<THotRec, MaxHotKeys> HotKeys;

    // ---- tasks ----
    const TTasksList &Tasks() const { return m_tasks; }
    int Count() const { return int(m_tasks.size()); }
    TTask *Task(int index) const;
    int IndexOf(const TTask *task) const;
    TTask *AddTask(std::unique_ptr<TTask> task);
    TTask *InsertTask(int index, std::unique_ptr<TTask> task);
    // Removes the task from the collection and hands it to the caller (null when absent).
    std::unique_ptr<TTask> TakeTask(TTask *task);
    bool DeleteTask(TTask *task);
    void Clear();
    // A new task as the new-task command makes it: one include filter "*.*", and the current
    // group's name (the "All Tasks" text when that is current).
    TTask *CreateTask(const QString &currentGroup);
    void Reindex();

    // ---- persistence: both in one transaction of the store ----
    // The store is shared with other processes (brackenholdctl, a second program): a save
    // writes only what this collection changed since it loaded or saved, and deletes only the
    // tasks that it removed itself.
    //
    // Reads groups and tasks. A stored task without an ID, or with the ID of a task loaded
    // before it, gets a new ID so that saving cannot merge two tasks into one key.
    //
    // A save compares each task with what its save wrote when it was loaded, which costs a
    // rehearsal of that save per task. A command that changes only a task or two loads
    // OnRequest: no task is rehearsed at load, a save writes only the tasks passed to Track()
    // (and groups and removals as always), and every other task is left as the store has it.
    enum class Remembering { AllTasks, OnRequest };
    void LoadAll(Remembering remembering = Remembering::AllTasks);
    // Takes `task` into the next saves of an OnRequest load: call it before changing the task.
    // Nothing to do for a task that is already saved with the others.
    void Track(const TTask *task);
    // Writes the changed groups and tasks and deletes the keys of tasks removed from the
    // collection. False (with ErrorString) when the store refused the transaction; nothing of
    // it is kept then.
    bool SaveAll();
    // Takes in what another process changed: saves this collection's own changes, then reads
    // every task again. Tasks that are running or being edited keep their settings until a
    // later reload; the result tells whether any was left so.
    enum class ReloadResult { Done, TasksBusy, Failed };
    ReloadResult Reload();
    // What saving `task` writes, taken in memory without touching the store.
    static TStoredTree Rehearse(const TTask &task);
    QString ErrorString() const { return m_error; }

    // ---- look-ups and counts; `group` is a group name or the "All Tasks" text ----
    TTask *FindById(const QString &id) const; // the last task with that ID
    bool ContainsId(const QString &id) const;
    int CountTasks(const QString &group) const;
    int CountRunning(const QString &group) const;
    bool AnyRunning(const QString &group) const;
    bool HasIdleTask(const QString &group) const;
    bool InGroup(const TTask *task, const QString &group) const;
    static QString AllTasksCaption();

    // ---- groups: each returns the refusal message, or empty text when done ----
    QString AddGroup(const QString &name);
    QString RenameGroup(const QString &oldName, const QString &newName);
    // Removes the group (its tasks keep their group name) and returns the group that becomes
    // current: the entry before it, or the "All Tasks" text.
    QString DeleteGroup(const QString &name);
    static QString DeleteGroupConfirmation(const QString &name);
    // Replaces the order; refused (false) unless `order` holds exactly the same names.
    bool ReorderGroups(const QStringList &order);

    // ---- hot keys ----
    // Re-registers every task hot key; returns one failure message per hot key refused.
    QStringList RegisterTaskHotKeys();
    bool CanRegisterHotKey(uint16_t code);
    TTask *TaskForHotKey(int id) const;

private:
    platform::HotKeyRegistrar &Registrar() const;
    void LoadGroups();
    void LoadTasks(bool rememberAll);
    // What a task's save writes, and the key name it was read from (empty when new).
    struct TStoredTask
    {
        QString key;
        TStoredTree tree;
    };
    void Remember(const TTask *task, const QString &key);
    bool SaveGroups();
    bool SaveTask(const TTask &task, const QSet<QString> &liveIds);

    std::unique_ptr<TSafeRegistry> m_ownReg;
    TSafeRegistry *m_reg;
    platform::HotKeyRegistrar *m_registrar;
    TTasksList m_tasks;
    QHash<QString, TTask *> m_byId;
    QHash<const TTask *, TStoredTask> m_stored;  // as last loaded or saved
    QHash<const TTask *, TStoredTask> m_removed; // taken out of the collection since
    QStringList m_storedGroups;
    QSet<const TTask *> m_deletedElsewhere;    // running when another process deleted it
    QHash<const TTask *, QString> m_untracked; // OnRequest: not Track()ed yet, by the key read from
    int m_registeredHotKeys = 0;
    QString m_error;
};
