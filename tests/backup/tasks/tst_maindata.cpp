// The task collection: loading and saving groups and tasks, look-ups, group operations and
// the hot-key table.

#include "TaskTestStore.h"

#include "backup/config/Constants.h"
#include "backup/tasks/MainData.h"
#include "platform/HotKeyRegistrar.h"

#include <QMap>
#include <QTest>

namespace {

// The key constants as QString, since the store and list calls below build on them, as in Tasks +
// "\\K1".
const QString Groups = QString::fromLatin1(RegGroupsKey);
const QString Tasks = QString::fromLatin1(RegTasksKey);

// Stands in for the display's key grabs, which this machine has none of: refuses the keys
// listed in `taken` and any combination that is already bound.
class TableRegistrar : public platform::HotKeyRegistrar
{
public:
    // Matched by key code alone, so a listed key is refused with whatever modifiers it comes.
    QList<uint32_t> taken;
    // From the registered id to its key and modifier pair, so tests can see which ids are held and
    // with what.
    QMap<int, QPair<uint32_t, uint32_t>> bound;

    // The combination is searched for under every id, so one already bound is refused even when a
    // different id asks for it. A refusal leaves the table unchanged.
    bool registerHotKey(int id, uint32_t key, uint32_t mods) override
    {
        if (taken.contains(key) || bound.values().contains(qMakePair(key, mods)))
            return false;
        bound.insert(id, qMakePair(key, mods));
        return true;
    }
    // Removing an id that is not bound does nothing.
    void unregisterHotKey(int id) override { bound.remove(id); }
};

// Adds a bare task, without the defaults that CreateTask gives. The collection takes ownership, so
// the returned pointer is valid only while the task stays in it. The group name is set on the task
// alone and is not added to data.Groups.
TTask *addTask(TMainData &data, const QString &group, uint16_t hotKey = 0)
{
    auto t = std::make_unique<TTask>();
    t->BelongToGroup = group;
    t->HotKey = hotKey;
    return data.AddTask(std::move(t));
}

} // namespace

// Each test makes its own TaskTestStore, so no state passes from one to the next. The store object
// is declared before the collections, because these keep a pointer to its registry and must be
// destroyed first.
class TestMainData : public QObject
{
    Q_OBJECT

private slots:
    // The two layouts of the groups key. In the current one the value names are positions and the
    // data holds the group names. In the older one the group names are the value names themselves
    // and the data is empty. Both rows must load as the same list.
    void groupFormats_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("current format") << QStringList{"0", "1"} << QStringList{"Home", "Office"};
        QTest::newRow("older format") << QStringList{"Home", "Office"} << QStringList{"", ""};
    }
    void groupFormats()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        TaskTestStore db;
        for (int i = 0; i < names.size(); ++i)
            db.Store().setValue(Groups, names[i], platform::RegSz, values[i].toUtf8());
        TMainData data(&db.Reg());
        data.LoadAll();
        QCOMPARE(data.Groups, (QStringList{"Home", "Office"}));
        // Saving also converts: after the older format, the values named "Home" and "Office" must
        // be gone and only "0" and "1" remain.
        QVERIFY(data.SaveAll());
        QCOMPARE(db.Store().valueNames(Groups), (QStringList{"0", "1"}));
        QCOMPARE(db.Store().value(Groups, "1")->text(), QStringLiteral("Office"));
        // With "Home" removed, "Office" moves from position 1 to 0. The value "1" has to be
        // deleted as well, or the next load would find "Office" twice.
        data.Groups.removeFirst();
        QVERIFY(data.SaveAll());
        QCOMPARE(db.Store().valueNames(Groups), QStringList{"0"});
        QCOMPARE(db.Store().value(Groups, "0")->text(), QStringLiteral("Office"));
    }

    void saveDeletesKeysOfRemovedTasks()
    {
        TaskTestStore db;
        TMainData data(&db.Reg());
        TTask *a = addTask(data, QString());
        TTask *b = addTask(data, QString());
        // A task that another process added is not this collection's to delete.
        db.Store().setValue(Tasks + QStringLiteral("\\handmade"), "Name", platform::RegSz, "x");
        QVERIFY(data.SaveAll());
        // The order counts in this comparison: the key written by hand comes first, then the tasks
        // in the order they were added.
        QCOMPARE(db.Store().subKeys(Tasks), (QStringList{"handmade", a->ID, b->ID}));
        const QString bId = b->ID;
        QVERIFY(data.DeleteTask(a));
        QVERIFY(data.SaveAll());
        QCOMPARE(db.Store().subKeys(Tasks), (QStringList{"handmade", bId}));

        TMainData again(&db.Reg());
        again.LoadAll();
        // The two are the task written by hand and b. The collection that saved never knew the
        // first one, yet it survived both saves.
        QCOMPARE(again.Count(), 2);
        QVERIFY(again.FindById(bId));
    }

    // Two collections on one store stand for two processes (the running program and
    // brackenholdctl): each save writes only what its own collection changed.
    void savesMergeWithAnotherProcess()
    {
        TaskTestStore db;
        // The IDs are copied out because the task pointers die with the collection at the end of
        // the inner block.
        QString keptId, deletedId, editedId;
        {
            TMainData first(&db.Reg());
            TTask *kept = addTask(first, QStringLiteral("Home"));
            kept->Name = QStringLiteral("kept");
            kept->CompressPassword = QStringLiteral("s3cret");
            TTask *gone = addTask(first, QString());
            TTask *edited = addTask(first, QString());
            edited->Name = QStringLiteral("old name");
            keptId = kept->ID;
            deletedId = gone->ID;
            editedId = edited->ID;
            QVERIFY(first.SaveAll());
        }
        // Loaded before the other collection saves, so from then on its memory is behind the
        // store. The checks below depend on this order.
        TMainData instance(&db.Reg());
        instance.LoadAll();

        // A store and registry object of its own on the same file, so the two collections share
        // nothing but what is in that file.
        platform::RegistryStore otherStore(db.Store().path());
        TSafeRegistry otherReg(&otherStore);
        TMainData other(&otherReg);
        other.LoadAll();
        other.FindById(editedId)->Name = QStringLiteral("new name");
        other.FindById(editedId)->DestLocal = QStringLiteral("/backups/");
        TTask *added = addTask(other, QStringLiteral("Office"));
        const QString addedId = added->ID;
        QVERIFY(other.SaveAll());

        // The instance changed one value of the edited task and deleted another task.
        instance.FindById(editedId)->LastRun = 46000.5;
        // This deletion and the LastRun above are all that the instance changed. Its copy of the
        // edited task still has "old name" and must not write it back.
        QVERIFY(instance.DeleteTask(instance.FindById(deletedId)));
        QVERIFY(instance.SaveAll());

        // A fresh collection shows what the store holds, not what either of the other two has in
        // memory.
        TMainData after(&db.Reg());
        after.LoadAll();
        QVERIFY(after.FindById(addedId));    // added elsewhere: kept
        QVERIFY(!after.FindById(deletedId)); // deleted here: gone
        TTask *edited = after.FindById(editedId);
        QCOMPARE(edited->Name, QStringLiteral("new name")); // changed elsewhere: kept
        QCOMPARE(edited->DestLocal, QStringLiteral("/backups/"));
        QCOMPARE(edited->LastRun, 46000.5); // changed here: saved
        QCOMPARE(after.FindById(keptId)->CompressPassword, QStringLiteral("s3cret"));

        // A save with nothing changed writes nothing, so it cannot undo a later change elsewhere.
        other.FindById(keptId)->Name = QStringLiteral("renamed elsewhere");
        // The order matters: the other collection saves the new name first, then the instance
        // saves while still holding "kept". Writing out that stale but unchanged name would undo
        // the rename.
        QVERIFY(other.SaveAll());
        QVERIFY(instance.SaveAll());
        TMainData last(&db.Reg());
        last.LoadAll();
        QCOMPARE(last.FindById(keptId)->Name, QStringLiteral("renamed elsewhere"));

        // Reload takes in what changed elsewhere, the instance's unsaved changes included.
        instance.FindById(editedId)->LastRun = 46001;
        // Reload merges value by value: the unsaved LastRun of 46001 stays, while the names come
        // from the store.
        QCOMPARE(instance.Reload(), TMainData::ReloadResult::Done);
        QCOMPARE(instance.FindById(keptId)->Name, QStringLiteral("renamed elsewhere"));
        QCOMPARE(instance.FindById(editedId)->Name, QStringLiteral("new name"));
        QCOMPARE(instance.FindById(editedId)->LastRun, 46001.0);
        QVERIFY(instance.FindById(addedId));
        // The kept, the edited and the added task; the deleted one does not come back.
        QCOMPARE(instance.Count(), 3);

        // A task deleted elsewhere leaves the collection at the next reload, unless it runs.
        QVERIFY(other.DeleteTask(other.FindById(keptId)));
        QVERIFY(other.SaveAll());
        instance.FindById(addedId)->Running = true;
        QVERIFY(other.DeleteTask(other.FindById(addedId)));
        QVERIFY(other.SaveAll());
        // Both tasks are gone from the store, but only the idle one may leave the collection. The
        // running one is held, and the result tells the caller that the reload is not complete.
        QCOMPARE(instance.Reload(), TMainData::ReloadResult::TasksBusy);
        QVERIFY(!instance.FindById(keptId));
        QVERIFY(instance.FindById(addedId));
        instance.FindById(addedId)->LastRun = 46002; // a run ending: not written back
        QVERIFY(instance.SaveAll());
        // Writing the changed LastRun would create the key anew and bring back a deleted task with
        // little more than that value in it.
        QVERIFY(!db.Store().keyExists(Tasks + QLatin1Char('\\') + addedId));
        instance.FindById(addedId)->Running = false;
        // Once the task no longer runs, the next reload can drop it and reports Done.
        QCOMPARE(instance.Reload(), TMainData::ReloadResult::Done);
        QVERIFY(!instance.FindById(addedId));
    }

    // A command that changes only the tasks it names (a run) loads OnRequest: its save writes
    // the changes of the tracked task, deletes what it deleted, and leaves the rest as the
    // store has it, changes made meanwhile by the running program included.
    void onRequestLoadSavesTrackedTasksOnly()
    {
        TaskTestStore db;
        QString runId, otherId, goneId;
        {
            TMainData first(&db.Reg());
            runId = addTask(first, QString())->ID;
            otherId = addTask(first, QStringLiteral("Home"))->ID;
            goneId = addTask(first, QString())->ID;
            QVERIFY(first.SaveAll());
        }
        TMainData command(&db.Reg());
        command.LoadAll(TMainData::Remembering::OnRequest);
        TTask *run = command.FindById(runId);
        // Tracking comes before the run changes the task, so the new LastRun stands out as a
        // change when the command saves.
        command.Track(run);

        // Separate store objects again play the running program, which saves between the command's
        // load and the command's save.
        platform::RegistryStore programStore(db.Store().path());
        TSafeRegistry programReg(&programStore);
        TMainData program(&programReg);
        program.LoadAll();
        program.FindById(runId)->Name = QStringLiteral("renamed");
        program.FindById(otherId)->BelongToGroup = QStringLiteral("Office");
        QVERIFY(program.SaveAll());

        run->LastRun = 46000.5;
        QVERIFY(command.DeleteTask(command.FindById(goneId))); // never tracked: deleted all the same
        // The command still holds the old name of the tracked task and the old group of the other
        // one. Only LastRun and the deletion may reach the store.
        QVERIFY(command.SaveAll());

        TMainData after(&db.Reg());
        after.LoadAll();
        // The run task and the other one are left.
        QCOMPARE(after.Count(), 2);
        QCOMPARE(after.FindById(runId)->LastRun, 46000.5);
        QCOMPARE(after.FindById(runId)->Name, QStringLiteral("renamed"));
        QCOMPARE(after.FindById(otherId)->BelongToGroup, QStringLiteral("Office"));
        QVERIFY(!after.FindById(goneId));

        // A reload takes every task into the saves.
        QCOMPARE(command.Reload(), TMainData::ReloadResult::Done);
        // This task was never passed to Track, so before the reload a change to it would not have
        // been saved.
        command.FindById(otherId)->BelongToGroup = QStringLiteral("Away");
        QVERIFY(command.SaveAll());
        TMainData last(&db.Reg());
        last.LoadAll();
        QCOMPARE(last.FindById(otherId)->BelongToGroup, QStringLiteral("Away"));
    }

    void brokenIdsAreRepairedNotMerged()
    {
        TaskTestStore db;
        // Two keys carrying one ID, and a key without any.
        for (const char *key : {"K1", "K2"}) {
            // The key name differs from the ID inside it, so the load has to settle which of them
            // identifies the task. The Name value records which key each task came from.
            db.Store().setValue(Tasks + "\\" + key, "ID", platform::RegSz, "111111111111111111111");
            db.Store().setValue(Tasks + "\\" + key, "Name", platform::RegSz, key);
        }
        db.Store().setValue(Tasks + "\\K3", "Name", platform::RegSz, "K3");
        TMainData data(&db.Reg());
        data.LoadAll();
        QCOMPARE(data.Count(), 3);
        // The first task keeps the shared ID and the second gets another, so neither overwrites
        // the other when they are saved.
        QCOMPARE(data.Task(0)->ID, QStringLiteral("111111111111111111111"));
        QVERIFY(data.Task(1)->ID != data.Task(0)->ID);
        QCOMPARE(data.Task(2)->ID, QStringLiteral("K3")); // a key without an ID keeps its name
        QVERIFY(data.SaveAll());
        // Loading again shows that each task is stored exactly once. A task saved under its new ID
        // while its old key stayed behind would turn up here as a repeated name.
        TMainData again(&db.Reg());
        again.LoadAll();
        QStringList names;
        for (const auto &t : again.Tasks())
            names << t->Name;
        // Sorted because only the set of names matters here; the repaired IDs may change the order
        // of loading.
        names.sort();
        QCOMPARE(names, (QStringList{"K1", "K2", "K3"}));
    }

    void lookUpsAndCounts()
    {
        TaskTestStore db;
        TMainData data(&db.Reg());
        TTask *a = addTask(data, QStringLiteral("Office"));
        TTask *b = addTask(data, QStringLiteral("Office"));
        TTask *c = addTask(data, QStringLiteral("Home"));
        b->Running = true;
        // The caption acts as a group name that matches every task, whatever group it belongs to.
        const QString all = TMainData::AllTasksCaption();
        QCOMPARE(all, QStringLiteral("All Tasks"));
        QCOMPARE(data.CountTasks(all), 3);
        QCOMPARE(data.CountTasks(QStringLiteral("Office")), 2);
        QCOMPARE(data.CountRunning(QStringLiteral("Office")), 1);
        QVERIFY(!data.AnyRunning(QStringLiteral("Home")));
        // Office has a running and an idle task, so it counts as having an idle one; a group
        // without tasks does not.
        QVERIFY(data.HasIdleTask(QStringLiteral("Office")));
        QVERIFY(!data.HasIdleTask(QStringLiteral("Nowhere")));
        QCOMPARE(data.FindById(c->ID), c);
        // IDs are compared case-sensitively. The check needs an ID with at least one upper-case
        // letter, or the lowered text would be the same ID.
        QVERIFY(!data.ContainsId(c->ID.toLower()));
        // Several tasks with one ID: the last one wins.
        c->ID = a->ID;
        // IDs assigned directly bypass the collection, so the index is rebuilt before the look-up.
        data.Reindex();
        QCOMPARE(data.FindById(a->ID), c);
        // An ID changed without Reindex is still found.
        a->ID = QStringLiteral("AAAAAAAAAAAAAAAAAAAAA");
        b->ID = QStringLiteral("BBBBBBBBBBBBBBBBBBBBB");
        data.Reindex();
        b->ID = QStringLiteral("CCCCCCCCCCCCCCCCCCCCC");
        QCOMPARE(data.FindById(QStringLiteral("AAAAAAAAAAAAAAAAAAAAA")), a);
        // The index was built while b still had this ID. A look-up must compare with the task's
        // present ID and not report the stale entry.
        QVERIFY(!data.ContainsId(QStringLiteral("BBBBBBBBBBBBBBBBBBBBB")));
    }

    // Adding and renaming return an empty string on success and otherwise the message for the
    // user. Deleting returns the name of the group to show next.
    void groupOperations()
    {
        TaskTestStore db;
        TMainData data(&db.Reg());
        data.Groups = {QStringLiteral("Home"), QStringLiteral("Office")};
        TTask *t = addTask(data, QStringLiteral("Office"));
        QCOMPARE(data.AddGroup(QStringLiteral("Home")),
                 QStringLiteral("Cannot create \"Home\": A group with the name you specified already exists. "
                                "Specify a different group name."));
        QCOMPARE(data.AddGroup(QStringLiteral("Travel")), QString());
        QCOMPARE(
            data.RenameGroup(QStringLiteral("Office"), QStringLiteral("Home")),
            QStringLiteral("Cannot rename \"Office\": A group with the name you specified already exists. "
                           "Specify a different group name."));
        QCOMPARE(data.RenameGroup(QStringLiteral("Office"), QStringLiteral("Work")), QString());
        // A renamed group keeps its position, and its tasks take on the new name.
        QCOMPARE(data.Groups, (QStringList{"Home", "Work", "Travel"}));
        QCOMPARE(t->BelongToGroup, QStringLiteral("Work"));
        // From Home, Work, Travel the answer is Home, the group before the deleted one. Home is
        // then the first and has none before it, so the next call answers with the caption for all
        // tasks.
        QCOMPARE(data.DeleteGroup(QStringLiteral("Work")), QStringLiteral("Home"));
        QCOMPARE(data.DeleteGroup(QStringLiteral("Home")), TMainData::AllTasksCaption());
        // Deleting a group leaves its tasks alone: they keep the name, and counting goes by that
        // name and not by the list of groups.
        QCOMPARE(t->BelongToGroup, QStringLiteral("Work"));
        QCOMPARE(data.CountTasks(QStringLiteral("Work")), 1);
        // The list must name the existing groups. Here only Travel exists, so the order is
        // refused; after A is added, the same two names in a new order are accepted.
        QVERIFY(!data.ReorderGroups({QStringLiteral("Other")}));
        data.AddGroup(QStringLiteral("A"));
        QVERIFY(data.ReorderGroups({QStringLiteral("A"), QStringLiteral("Travel")}));
        QCOMPARE(data.Groups, (QStringList{"A", "Travel"}));
        QCOMPARE(TMainData::DeleteGroupConfirmation(QStringLiteral("A")),
                 QStringLiteral("Do you really want to delete group \"A\"?"));

        TTask *n = data.CreateTask(QStringLiteral("Travel"));
        QCOMPARE(n->BelongToGroup, QStringLiteral("Travel"));
        // Unlike a bare task from addTask, one made by CreateTask starts with a single filter, an
        // enabled include filter.
        QCOMPARE(n->Filters.size(), size_t(1));
        QVERIFY(n->Filters.HasEnabledIncludeFilter());
    }

    void hotKeys()
    {
        TaskTestStore db;
        TableRegistrar registrar;
        registrar.taken = {0x42};
        TMainData data(&db.Reg(), &registrar);
        TTask *first = addTask(data, QString(), 0x4041); // Ctrl+A
        addTask(data, QString(), 0);
        addTask(data, QString(), 0x4042);                // Ctrl+B: taken by another program
        TTask *third = addTask(data, QString(), 0xA043); // Alt+Shift+C
        // Of the four tasks only the one with the refused key is a failure. The task with hot key
        // 0 has none and is passed over silently.
        const QStringList failures = data.RegisterTaskHotKeys();
        QCOMPARE(failures, QStringList{"Hoy key registering failed!"});
        QCOMPARE(data.HotKeys[0].HotKeyId, 0);
        QCOMPARE(data.HotKeys[0].TaskID, first->ID);
        // Entries are numbered without gaps: neither the task without a hot key nor the refused
        // one uses up an id, so the fourth task gets id 1.
        QCOMPARE(data.HotKeys[1].HotKeyId, 1);
        QCOMPARE(data.HotKeys[1].TaskID, third->ID);
        // The low byte of the task's value is the key and the high byte holds the modifiers:
        // 0xA043 splits into key 0x43 and 0xA0, which is Alt (0x80) with Shift (0x20).
        QCOMPARE(registrar.bound.value(1),
                 qMakePair(uint32_t(0x43),
                           uint32_t(platform::HotKeyRegistrar::Alt | platform::HotKeyRegistrar::Shift)));
        QCOMPARE(data.TaskForHotKey(1), third);
        QCOMPARE(data.TaskForHotKey(2), nullptr);

        QVERIFY(!data.CanRegisterHotKey(0x4041)); // bound to a task already
        QVERIFY(!data.CanRegisterHotKey(0x0042)); // taken elsewhere
        QVERIFY(data.CanRegisterHotKey(0x4044));
        // Asking whether a key is free must leave nothing bound under the test id, or the
        // combination would be blocked for the task that is to get it.
        QVERIFY(!registrar.bound.contains(TMainData::HotKeyTestId));

        // Re-registration starts from scratch.
        first->HotKey = 0;
        // The old bindings have to be released first. Otherwise the remaining task's combination
        // would still be held under id 1 and be refused for id 0.
        data.RegisterTaskHotKeys();
        QCOMPARE(registrar.bound.keys(), QList<int>{0});
        QCOMPARE(data.TaskForHotKey(0), third);
        QCOMPARE(data.TaskForHotKey(1), nullptr);
    }

    void hotKeyTableHasOneHundredEntries()
    {
        TaskTestStore db;
        TableRegistrar registrar;
        TMainData data(&db.Reg(), &registrar);
        // 101 distinct combinations: Ctrl with 50 keys, Shift with 51.
        for (int i = 0; i < 101; ++i)
            addTask(data, QString(), uint16_t(i < 50 ? (0x4000 | (0x30 + i)) : (0x2000 | (0x30 + i - 50))));
        // The keys run from 0x4030 to 0x4061 and from 0x2030 to 0x2062, and this registrar has no
        // taken keys. The single failure therefore comes from the full table and not from a
        // refused combination.
        const QStringList failures = data.RegisterTaskHotKeys();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(registrar.bound.size(), 100);
        // Entries fill in task order, so index 99 holds the hundredth task and the last one added
        // is left out.
        QCOMPARE(data.HotKeys[99].TaskID, data.Task(99)->ID);
    }

    void withoutDisplayNothingRegisters()
    {
        TaskTestStore db;
        TMainData data(&db.Reg());
        addTask(data, QString(), 0x4041);
        // With no registrar given, a task that has a hot key is reported as a failure, and the
        // question whether a key is free is answered with no.
        QCOMPARE(data.RegisterTaskHotKeys().size(), 1);
        QVERIFY(!data.CanRegisterHotKey(0x4041));
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMainData)
#include "tst_maindata.moc"
