#include "backup/tasks/MainData.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/tasks/FormatText.h"
#include "common/Language.h"
#include "platform/HotKeyRegistrar.h"

#include <QSet>

#include <algorithm>

namespace {

QString L(const char *s) { return QString::fromLatin1(s); }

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
    return t;
}

std::unique_ptr<TTask> TMainData::TakeTask(TTask *task)
{
    const int i = IndexOf(task);
    if (i < 0)
        return nullptr;
    std::unique_ptr<TTask> taken = std::move(m_tasks[size_t(i)]);
    m_tasks.erase(m_tasks.begin() + i);
    Reindex();
    return taken;
}

bool TMainData::DeleteTask(TTask *task) { return TakeTask(task) != nullptr; }

void TMainData::Clear()
{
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
    all.fnWildcard = L("*.*");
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
    reg.CloseKey();
    if (!reg.OpenKey(L(RegGroupsKey), true))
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
    } else {
        // The older format: each value name is a group; rewritten as "0", "1"... on save.
        for (const QString &name : names) {
            append(name);
            reg.DeleteValue(name);
        }
    }
    reg.CloseKey();
}

void TMainData::LoadTasks()
{
    TSafeRegistry &reg = *m_reg;
    Clear();
    reg.CloseKey();
    if (!reg.OpenKeyReadOnly(L(RegTasksKey)))
        return;
    const QStringList keys = reg.GetKeyNames();
    reg.CloseKey();
    // Registry key names ignore case, so IDs that differ only in case would share one key.
    QSet<QString> seen;
    for (const QString &name : keys) {
        auto task = std::make_unique<TTask>();
        task->LoadFromRegistry(reg, L(RegTasksKey) + QLatin1Char('\\') + name);
        while (task->ID.isEmpty() || seen.contains(task->ID.toUpper()))
            task->GenerateId();
        seen.insert(task->ID.toUpper());
        AddTask(std::move(task));
    }
}

void TMainData::LoadAll()
{
    platform::RegistryTransaction transaction(m_reg->Store());
    LoadGroups();
    LoadTasks();
    transaction.commit();
}

bool TMainData::SaveAll()
{
    TSafeRegistry &reg = *m_reg;
    platform::RegistryTransaction transaction(reg.Store());

    reg.CloseKey();
    if (reg.OpenKey(L(RegGroupsKey), true)) {
        QSet<QString> keep;
        for (int k = 0; k < Groups.size(); ++k)
            keep.insert(QString::number(k));
        for (const QString &name : reg.GetValueNames()) {
            if (!keep.contains(name))
                reg.DeleteValue(name);
        }
        for (int k = 0; k < Groups.size(); ++k)
            reg.WriteString(QString::number(k), Groups[k]);
    }

    reg.CloseKey();
    if (reg.OpenKey(L(RegTasksKey), true)) {
        QSet<QString> ids;
        for (const auto &t : m_tasks)
            ids.insert(t->ID.toUpper());
        for (const QString &name : reg.GetKeyNames()) {
            if (!ids.contains(name.toUpper()))
                reg.DeleteKey(name);
        }
    }
    reg.CloseKey();

    for (const auto &t : m_tasks) {
        if (!t->ID.isEmpty())
            t->SaveToRegistry(reg, L(RegTasksKey) + QLatin1Char('\\') + t->ID);
    }
    reg.CloseKey();

    if (!transaction.commit()) {
        m_error = reg.Store().errorString();
        return false;
    }
    m_error.clear();
    return true;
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

QString TMainData::AllTasksCaption() { return LangStr(L("All Tasks"), L("strAllTasks")); }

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
        return FormatText(LangStr(L("Cannot create \"%s\": A group with the name you specified already exists. "
                                    "Specify a different group name."),
                                  L("strMainGroupCreateErrorAlreadyExists")),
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
        return FormatText(LangStr(L("Cannot rename \"%s\": A group with the name you specified already exists. "
                                    "Specify a different group name."),
                                  L("strMainGroupRenameErrorAlreadyExists")),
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
    return FormatText(LangStr(L("Do you really want to delete group \"%s\"?"), L("strMainGroupDeleteConfirmation")),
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
            failures << LangStr(L("Hoy key registering failed!"), L("strTaskPropHotKeyRegFail"));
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
