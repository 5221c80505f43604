#pragma once
// A program-wide list of external tool definitions (archivers, encryptors): rows of command
// templates, one sub-key per row under the list's settings key, each row's fields stored as
// text values.
//
// The list is global: workers read it while creating a run's tool; it changes only on the GUI
// thread (settings dialog), without a lock.
//
// A traits type describes one kind of list:
//   using Commands = ...;                          the row, with a QString Name
//   static const char *Key();                      the settings key of the list
//   static const QList<const char *> &FieldNames(); value names in field order
//   static QString &Field(Commands &, int field);
//   static const QList<Commands> &BuiltIns();      the rows this program knows, in list order
//   static bool Findable(const QString &name);     false for a name that never matches a row
//   static Commands Fallback();                    the row used for an unknown name
//   static QString Extension(const Commands &);

#include "backup/config/SafeRegistry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace settings {

// One row of a list, as the settings keep it.
template <typename C>
class TExternalDefinition
{
public:
    explicit TExternalDefinition(const C &commands = {}, bool modified = true)
        : Commands(commands)
        , Modified(modified)
    {
    }
    C Commands;
    bool Modified = true; // new or changed since the last Save
};

template <typename Traits>
class TExternalToolList
{
public:
    using Commands = typename Traits::Commands;
    using Definition = TExternalDefinition<Commands>;

    TExternalToolList() { RestoreDefaults(); }

    int Count() const { return int(m_items.size()); }
    Definition &Item(int i) { return *m_items.at(size_t(i)); }
    const Definition &Item(int i) const { return *m_items.at(size_t(i)); }
    Definition &Add(const Commands &commands)
    {
        m_items.push_back(std::make_unique<Definition>(commands, true));
        return *m_items.back();
    }
    void Clear() { m_items.clear(); }

    // The row named exactly `name` (the last of several).
    Definition *Find(const QString &name) const
    {
        if (!Traits::Findable(name))
            return nullptr;
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            if ((*it)->Commands.Name == name)
                return it->get();
        }
        return nullptr;
    }
    // Commands of the row, else the list's fallback row.
    Commands CommandsFor(const QString &name) const
    {
        if (const Definition *d = Find(name))
            return d->Commands;
        return Traits::Fallback();
    }
    QString ExtensionFor(const QString &name) const { return Traits::Extension(CommandsFor(name)); }
    bool Delete(const QString &name)
    {
        const Definition *d = Find(name);
        for (auto it = m_items.begin(); d && it != m_items.end(); ++it) {
            if (it->get() == d) {
                m_items.erase(it);
                return true;
            }
        }
        return false;
    }
    // The built-in rows, all modified.
    void RestoreDefaults()
    {
        m_items.clear();
        for (const Commands &row : Traits::BuiltIns())
            Add(row);
    }

    // A missing list key gives the built-in rows; each sub-key is a row named after it.
    void Load(TSafeRegistry &reg);
    // Writes every row and removes sub-keys of rows no longer listed. False when a write
    // failed (the registry's error text tells why) or a row's name cannot be a key name.
    bool Save(TSafeRegistry &reg);

private:
    std::vector<std::unique_ptr<Definition>> m_items;
};

template <typename Traits>
void TExternalToolList<Traits>::Load(TSafeRegistry &reg)
{
    const QString root = QLatin1String(Traits::Key());
    if (!reg.KeyExists(root)) {
        RestoreDefaults();
        return;
    }
    m_items.clear();
    if (!reg.OpenKeyReadOnly(root))
        return;
    const QStringList names = reg.GetKeyNames();
    reg.CloseKey();
    const QList<const char *> &fields = Traits::FieldNames();
    for (const QString &key : names) {
        if (!reg.OpenKeyReadOnly(root + u'\\' + key))
            continue;
        Commands c;
        c.Name = key;
        for (int f = 0; f < fields.size(); ++f) {
            QString &value = Traits::Field(c, f);
            value = reg.ReadString(QLatin1String(fields[f]), value);
        }
        reg.CloseKey();
        m_items.push_back(std::make_unique<Definition>(c, false));
    }
}

template <typename Traits>
bool TExternalToolList<Traits>::Save(TSafeRegistry &reg)
{
    const QString root = QLatin1String(Traits::Key());
    bool ok = reg.OpenKey(root, true);
    reg.CloseKey();
    const QList<const char *> &fields = Traits::FieldNames();
    QSet<QString> kept;
    for (auto &item : m_items) {
        const QString &name = item->Commands.Name;
        // A name with a key separator would write into another key; such a row stays
        // modified (unsaved) instead.
        if (name.isEmpty() || name.contains(u'\\')) {
            ok = false;
            continue;
        }
        kept.insert(name.toLower());
        // Every row is written: the settings' save compares what it would write with what was
        // loaded, and writes only what differs.
        if (!reg.OpenKey(root + u'\\' + name, true)) {
            ok = false;
            continue;
        }
        bool written = true;
        for (int f = 0; f < fields.size(); ++f)
            written =
                reg.PlainWriteString(QLatin1String(fields[f]), Traits::Field(item->Commands, f)) && written;
        reg.CloseKey();
        if (written)
            item->Modified = false;
        ok = ok && written;
    }
    if (reg.OpenKey(root, false)) {
        const QStringList present = reg.GetKeyNames();
        for (const QString &key : present) {
            if (!kept.contains(key.toLower()))
                reg.DeleteKey(key);
        }
        reg.CloseKey();
    }
    return ok;
}

} // namespace settings
