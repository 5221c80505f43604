#include "backup/tasks/MainData.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/tasks/FormatText.h"
#include "common/Language.h"
#include "platform/HotKeyRegistrar.h"

#include <QSet>

#include <algorithm>

namespace {

// A fixed Latin-1 text (value names, enumeration words, untranslated defaults).
QString Latin1(const char *s) { return QString::fromLatin1(s); }

// A key name that can serve as a task's ID: it names index files and goes on command lines.
bool UsableAsId(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

} // namespace

TMainData::TMainData(TSafeRegistry *reg, platform::HotKeyRegistrar *registrar)
    : m_ownReg(reg ? nullptr : std::make_unique<TSafeRegistry>())
    , m_reg(reg ? reg : m_ownReg.get())
    , m_registrar(registrar)
{
}

TMainData::~TMainData() = default;

platform::HotKeyRegistrar &TMainData::Registrar() const
{
    return m_registrar ? *m_registrar : platform::HotKeyRegistrar::instance();
}

// ---- tasks ----

TTask *TMainData::Task(int index) const
{
    return index >= 0 && index < Count() ? m_tasks[size_t(index)].get() : nullptr;
}

int TMainData::IndexOf(const TTask *task) const
{
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].get() == task)
            return int(i);
    }
    return -1;
}

TTask *TMainData::AddTask(std::unique_ptr<TTask> task)
{
    if (!task)
        return nullptr;
    TTask *t = task.get();
    m_tasks.push_back(std::move(task));
    m_byId.insert(t->ID, t); // appended last: it wins over an earlier task with the same ID
    if (auto it = m_removed.find(t); it != m_removed.end()) // taken out and put back: moved
        m_stored.insert(t, m_removed.take(t));
    return t;
}

TTask *TMainData::InsertTask(int index, std::unique_ptr<TTask> task)
{
    if (!task)
        return nullptr;
    index = std::clamp(index, 0, Count());
    TTask *t = task.get();
    m_tasks.insert(m_tasks.begin() + index, std::move(task));
    Reindex();
    if (auto it = m_removed.find(t); it != m_removed.end())
        m_stored.insert(t, m_removed.take(t));
    return t;
}

std::unique_ptr<TTask> TMainData::TakeTask(TTask *task)
{
    const int i = IndexOf(task);
    if (i < 0)
        return nullptr;
    Track(task); // its key is deleted at the next save
    std::unique_ptr<TTask> taken = std::move(m_tasks[size_t(i)]);
    m_tasks.erase(m_tasks.begin() + i);
    Reindex();
    if (auto it = m_stored.find(task); it != m_stored.end())
        m_removed.insert(task, m_stored.take(task));
    return taken;
}

bool TMainData::DeleteTask(TTask *task) { return TakeTask(task) != nullptr; }

void TMainData::Clear()
{
    for (const auto &t : m_tasks) {
        Track(t.get());
        if (auto it = m_stored.find(t.get()); it != m_stored.end())
            m_removed.insert(t.get(), m_stored.take(t.get()));
    }
    m_tasks.clear();
    m_byId.clear();
}

TTask *TMainData::CreateTask(const QString &currentGroup)
{
    auto task = std::make_unique<TTask>();
    TTaskFilterItem all;
    all.FilterType = fitInclude;
    all.FilterKind = fikFileName;
    all.fnKind = fnkWildcard;
    all.fnWildcard = Latin1("*.*");
    task->Filters.push_back(all);
    task->BelongToGroup = currentGroup;
    return AddTask(std::move(task));
}

void TMainData::Reindex()
{
    m_byId.clear();
    m_byId.reserve(qsizetype(m_tasks.size()));
    for (const auto &t : m_tasks)
        m_byId.insert(t->ID, t.get());
}

// ---- persistence ----

void TMainData::LoadGroups()
{
    TSafeRegistry &reg = *m_reg;
    Groups.clear();
    m_storedGroups.clear();
    reg.CloseKey();
    if (!reg.OpenKeyReadOnly(Latin1(RegGroupsKey)))
        return;
    const QStringList names = reg.GetValueNames();
    QSet<QString> seen;
    const auto append = [&](const QString &name) {
        // Names stay unique, and an empty name is no group.
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            Groups << name;
        }
    };
    if (!names.isEmpty() && !names.first().isEmpty() && names.first().at(0).isDigit()) {
        for (int k = 0; k < names.size(); ++k)
            append(reg.ReadString(QString::number(k), QString()));
        m_storedGroups = Groups;
    } else {
        // The older format: each value name is a group; rewritten as "0", "1"... on save.
        for (const QString &name : names)
            append(name);
        m_storedGroups.clear();
        if (Groups.isEmpty())
            m_storedGroups << QString(); // nothing to rewrite, but the next save clears the key
    }
    reg.CloseKey();
}

void TMainData::LoadTasks(bool rememberAll)
{
    TSafeRegistry &reg = *m_reg;
    Clear();
    reg.CloseKey();
    if (!reg.OpenKeyReadOnly(Latin1(RegTasksKey)))
        return;
    const QStringList keys = reg.GetKeyNames();
    reg.CloseKey();
    // Registry key names ignore case, so IDs that differ only in case would share one key.
    QSet<QString> seen;
    for (const QString &name : keys) {
        auto task = std::make_unique<TTask>();
        task->LoadFromRegistry(reg, Latin1(RegTasksKey) + QLatin1Char('\\') + name);
        if (task->ID.isEmpty() && UsableAsId(name) && !seen.contains(name.toUpper()))
            task->ID = name; // a hand-written key: its name stays the task's ID
        while (task->ID.isEmpty() || seen.contains(task->ID.toUpper()))
            task->GenerateId();
        seen.insert(task->ID.toUpper());
        const TTask *added = AddTask(std::move(task));
        if (rememberAll)
            Remember(added, name);
        else
            m_untracked.insert(added, name);
    }
}

TStoredTree TMainData::Rehearse(const TTask &task)
{
    const QString key = Latin1(RegTasksKey) + QLatin1Char('\\') + task.ID;
    return TStoredTree::Capture(key, [&](TSafeRegistry &reg) { return task.SaveToRegistry(reg, key); });
}

void TMainData::Remember(const TTask *task, const QString &key)
{
    m_stored.insert(task, {key, Rehearse(*task)});
}

void TMainData::Track(const TTask *task)
{
    if (const auto it = m_untracked.constFind(task); it != m_untracked.constEnd()) {
        const QString key = it.value();
        m_untracked.erase(it);
        Remember(task, key);
    }
}

void TMainData::LoadAll(Remembering remembering)
{
    // A load writes nothing: it reads one consistent state without the write lock.
    platform::RegistryTransaction transaction(m_reg->Store(), platform::RegistryTransaction::Read);
    m_untracked.clear(); // what was held before is dropped, not deleted
    LoadGroups();
    LoadTasks(remembering == Remembering::AllTasks);
    m_removed.clear(); // what was held before is not this collection's to delete
    m_deletedElsewhere.clear();
    transaction.commit();
}

bool TMainData::SaveGroups()
{
    if (Groups == m_storedGroups)
        return true;
    TSafeRegistry &reg = *m_reg;
    reg.CloseKey();
    if (!reg.OpenKey(Latin1(RegGroupsKey), true))
        return false;
    QSet<QString> keep;
    for (int k = 0; k < Groups.size(); ++k)
        keep.insert(QString::number(k));
    for (const QString &name : reg.GetValueNames()) {
        if (!keep.contains(name))
            reg.DeleteValue(name);
    }
    bool ok = true;
    for (int k = 0; k < Groups.size(); ++k)
        ok = reg.PlainWriteString(QString::number(k), Groups[k]) && ok;
    reg.CloseKey();
    return ok;
}

// Writes what changed in `task` since it was loaded or saved. A new task, or one whose ID
// changed, is written whole under its ID; the key it came from goes unless a task of the
// collection now has that ID.
bool TMainData::SaveTask(const TTask &task, const QSet<QString> &liveIds)
{
    const TStoredTree now = Rehearse(task);
    const TStoredTask before = m_stored.value(&task);
    platform::RegistryStore &store = m_reg->Store();
    const bool sameKey = !before.key.isEmpty() && before.key.compare(task.ID, Qt::CaseInsensitive) == 0;
    if (!before.key.isEmpty() && !sameKey && !liveIds.contains(before.key.toUpper()))
        store.deleteKey(Latin1(RegTasksKey) + QLatin1Char('\\') + before.key);
    if (!now.WriteChangesSince(sameKey ? before.tree : TStoredTree(), store, &m_error))
        return false;
    m_stored.insert(&task, {task.ID, now});
    return true;
}

bool TMainData::SaveAll()
{
    TSafeRegistry &reg = *m_reg;
    platform::RegistryTransaction transaction(reg.Store());
    m_error.clear();
    bool ok = SaveGroups();

    QSet<QString> liveIds;
    for (const auto &t : m_tasks)
        liveIds.insert(t->ID.toUpper());
    // Only the tasks that this collection removed are deleted: tasks that another process
    // added meanwhile stay.
    for (const TStoredTask &gone : std::as_const(m_removed)) {
        if (!gone.key.isEmpty() && !liveIds.contains(gone.key.toUpper()))
            reg.DeleteKey(Latin1(RegTasksKey) + QLatin1Char('\\') + gone.key);
    }
    reg.CloseKey();
    const auto stored = m_stored;
    for (const auto &t : m_tasks) {
        if (m_untracked.contains(t.get()))
            continue; // unchanged by contract (OnRequest load), as the store has it
        if (ok && !t->ID.isEmpty() && !m_deletedElsewhere.contains(t.get()))
            ok = SaveTask(*t, liveIds);
    }
    reg.CloseKey();

    if (!ok || !transaction.commit()) {
        if (m_error.isEmpty())
            m_error = reg.Store().errorString();
        m_stored = stored; // nothing was written: the next save tries the same changes
        return false;
    }
    m_removed.clear();
    m_storedGroups = Groups;
    return true;
}

TMainData::ReloadResult TMainData::Reload()
{
    // Every task is read again and remembered: from here on all of them are saved.
    for (const auto &t : m_tasks)
        Track(t.get());
    if (!SaveAll())
        return ReloadResult::Failed;
    TSafeRegistry &reg = *m_reg;
    platform::RegistryTransaction transaction(reg.Store());
    LoadGroups();
    reg.CloseKey();
    QStringList keys;
    if (reg.OpenKeyReadOnly(Latin1(RegTasksKey)))
        keys = reg.GetKeyNames();
    reg.CloseKey();

    bool busy = false;
    bool renamed = false;
    QSet<QString> storedIds;
    for (const QString &name : keys) {
        auto fresh = std::make_unique<TTask>();
        fresh->LoadFromRegistry(reg, Latin1(RegTasksKey) + QLatin1Char('\\') + name);
        if (fresh->ID.isEmpty() && UsableAsId(name) && !storedIds.contains(name.toUpper()))
            fresh->ID = name;
        if (fresh->ID.isEmpty() || storedIds.contains(fresh->ID.toUpper())) {
            // Given a new ID as at loading; the next save moves it under that ID.
            while (fresh->ID.isEmpty() || storedIds.contains(fresh->ID.toUpper()) || ContainsId(fresh->ID))
                fresh->GenerateId();
            renamed = true;
        }
        storedIds.insert(fresh->ID.toUpper());
        TTask *held = FindById(fresh->ID);
        if (!held) {
            Remember(AddTask(std::move(fresh)), name);
        } else if (held->Running || held->Editing) {
            busy = true;
        } else {
            held->LoadFromRegistry(reg, Latin1(RegTasksKey) + QLatin1Char('\\') + name);
            Remember(held, name);
        }
    }
    // Tasks that another process deleted leave the collection without being deleted again.
    for (size_t i = m_tasks.size(); i-- > 0;) {
        TTask *t = m_tasks[i].get();
        if (storedIds.contains(t->ID.toUpper()))
            continue;
        if (t->Running || t->Editing) {
            m_deletedElsewhere.insert(t); // never written again, gone at the next reload
            busy = true;
            continue;
        }
        m_stored.remove(t);
        m_deletedElsewhere.remove(t);
        m_tasks.erase(m_tasks.begin() + qsizetype(i));
    }
    Reindex();
    if (!transaction.commit())
        return ReloadResult::Failed;
    if (renamed && !SaveAll())
        return ReloadResult::Failed;
    return busy ? ReloadResult::TasksBusy : ReloadResult::Done;
}

// ---- look-ups ----

TTask *TMainData::FindById(const QString &id) const
{
    TTask *t = m_byId.value(id, nullptr);
    if (!t || t->ID == id)
        return t;
    // The indexed task's ID changed since (no Reindex): search the list.
    for (auto it = m_tasks.rbegin(); it != m_tasks.rend(); ++it) {
        if ((*it)->ID == id)
            return it->get();
    }
    return nullptr;
}

bool TMainData::ContainsId(const QString &id) const { return FindById(id) != nullptr; }

QString TMainData::AllTasksCaption() { return LangStr(Latin1("All Tasks"), Latin1("strAllTasks")); }

bool TMainData::InGroup(const TTask *task, const QString &group) const
{
    return group == AllTasksCaption() || task->BelongToGroup == group;
}

int TMainData::CountTasks(const QString &group) const
{
    int n = 0;
    for (const auto &t : m_tasks)
        n += InGroup(t.get(), group) ? 1 : 0;
    return n;
}

int TMainData::CountRunning(const QString &group) const
{
    int n = 0;
    for (const auto &t : m_tasks)
        n += (t->Running && InGroup(t.get(), group)) ? 1 : 0;
    return n;
}

bool TMainData::AnyRunning(const QString &group) const { return CountRunning(group) > 0; }

bool TMainData::HasIdleTask(const QString &group) const
{
    for (const auto &t : m_tasks) {
        if (!t->Running && InGroup(t.get(), group))
            return true;
    }
    return false;
}

// ---- groups ----

QString TMainData::AddGroup(const QString &name)
{
    if (Groups.contains(name))
        return FormatText(
            LangStr(Latin1("Cannot create \"%s\": A group with the name you specified already exists. "
                           "Specify a different group name."),
                    Latin1("strMainGroupCreateErrorAlreadyExists")),
            {name});
    Groups << name;
    return QString();
}

QString TMainData::RenameGroup(const QString &oldName, const QString &newName)
{
    if (oldName == newName)
        return QString();
    const qsizetype at = Groups.indexOf(oldName);
    if (Groups.contains(newName))
        return FormatText(
            LangStr(Latin1("Cannot rename \"%s\": A group with the name you specified already exists. "
                           "Specify a different group name."),
                    Latin1("strMainGroupRenameErrorAlreadyExists")),
            {oldName});
    if (at < 0)
        return QString();
    Groups[at] = newName;
    for (const auto &t : m_tasks) {
        if (t->BelongToGroup == oldName)
            t->BelongToGroup = newName;
    }
    return QString();
}

QString TMainData::DeleteGroup(const QString &name)
{
    const qsizetype at = Groups.indexOf(name);
    if (at < 0)
        return AllTasksCaption();
    Groups.removeAt(at);
    return at > 0 ? Groups.at(at - 1) : AllTasksCaption();
}

QString TMainData::DeleteGroupConfirmation(const QString &name)
{
    return FormatText(LangStr(Latin1("Do you really want to delete group \"%s\"?"),
                              Latin1("strMainGroupDeleteConfirmation")),
                      {name});
}

bool TMainData::ReorderGroups(const QStringList &order)
{
    if (order.size() != Groups.size())
        return false;
    QStringList a = order, b = Groups;
    a.sort();
    b.sort();
    if (a != b)
        return false;
    Groups = order;
    return true;
}

// ---- hot keys ----

QStringList TMainData::RegisterTaskHotKeys()
{
    platform::HotKeyRegistrar &registrar = Registrar();
    for (int id = 0; id < MaxHotKeys; ++id)
        registrar.unregisterHotKey(id);
    QStringList failures;
    int j = 0;
    for (const auto &t : m_tasks) {
        if (t->HotKey == 0)
            continue;
        uint32_t key = 0, mods = 0;
        platform::HotKeyRegistrar::splitShortcut(t->HotKey, &key, &mods);
        // The table has MaxHotKeys entries; hot keys beyond it cannot be registered.
        if (j < MaxHotKeys && registrar.registerHotKey(j, key, mods)) {
            HotKeys[size_t(j)].HotKeyId = j;
            HotKeys[size_t(j)].TaskID = t->ID;
            ++j;
        } else {
            failures << LangStr(Latin1("Hoy key registering failed!"), Latin1("strTaskPropHotKeyRegFail"));
        }
    }
    m_registeredHotKeys = j;
    return failures;
}

bool TMainData::CanRegisterHotKey(uint16_t code)
{
    if (code == 0)
        return false;
    uint32_t key = 0, mods = 0;
    platform::HotKeyRegistrar::splitShortcut(code, &key, &mods);
    platform::HotKeyRegistrar &registrar = Registrar();
    if (!registrar.registerHotKey(HotKeyTestId, key, mods))
        return false;
    registrar.unregisterHotKey(HotKeyTestId);
    return true;
}

TTask *TMainData::TaskForHotKey(int id) const
{
    // Only the entries registered by the last pass name live identifiers.
    for (int j = 0; j < m_registeredHotKeys; ++j) {
        if (HotKeys[size_t(j)].HotKeyId == id)
            return FindById(HotKeys[size_t(j)].TaskID);
    }
    return nullptr;
}
