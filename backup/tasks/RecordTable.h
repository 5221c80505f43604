#pragma once
// A stored record described once: per field its sub-key, value name, kind, load default and
// the member it holds. WriteRecord and ReadRecord walk the same table, so saving and loading
// cannot drift apart, and the table order is the order values are written in.
//
// A member is named by a pointer to member or by a lambda `[](auto &r) -> auto & {...}` that
// reaches a nested member; either is called on the record as const (writing) and non-const
// (reading).

#include "backup/config/SafeRegistry.h"
#include "backup/tasks/RegistryHelpers.h"

#include <QList>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

class TSafeRegistry;

namespace taskreg {

// A load default meaning "leave the member as the record holds it" (its constructor value or
// what an earlier load gave).
struct KeepCurrent
{
};

// A value name given as Latin-1 text or as a QString built at run time.
struct FieldName
{
    FieldName(const char *latin1)
        : text(QString::fromLatin1(latin1))
    {
    }
    FieldName(QString name)
        : text(std::move(name))
    {
    }
    QString text;
};

// The member `inner` of the member `outer`, for a table field.
template <typename Outer, typename Inner>
auto Nested(Outer outer, Inner inner)
{
    return [ outer, inner ](auto &r) -> auto & { return std::invoke(inner, std::invoke(outer, r)); };
}

template <typename R>
class RecordTable
{
public:
    struct Field
    {
        QString subKey; // below the record's key; empty for the record's key itself
        QString name;   // value name; empty for a list
        std::function<void(KeyWriter &, const R &)> write;
        std::function<void(const KeyReader &, R &)> read;
        // A list: its items live in the numbered sub-keys "1", "2"... of `subKey`. The values
        // listed after it with the same sub-key are written into the list key before the items.
        std::function<int(const R &)> count;
        std::function<void(TSafeRegistry &, const QString &listKey, const R &)> writeItems;
        std::function<void(TSafeRegistry &, const QString &listKey, R &)> readItems;
        bool IsList() const { return bool(count); }
    };

    const QList<Field> &Fields() const { return m_fields; }

    // The fields added next live in `subKey` ("" for the record's key itself).
    void Key(const char *subKey) { m_subKey = QString::fromLatin1(subKey); }

    template <typename P>
    void Bool(FieldName name, P member, bool def)
    {
        add(
            name,
            [name = name.text, member](KeyWriter &w, const R &r) {
                w.WriteBool(name, std::invoke(member, r));
            },
            [name = name.text, member, def](const KeyReader &k, R &r) {
                std::invoke(member, r) = k.ReadBool(name, def);
            });
    }

    template <typename P>
    void Integer(FieldName name, P member, int32_t def)
    {
        add(
            name,
            [name = name.text, member](KeyWriter &w, const R &r) {
                w.WriteInteger(name, std::invoke(member, r));
            },
            [name = name.text, member, def](const KeyReader &k, R &r) {
                std::invoke(member, r) = k.ReadInteger(name, def);
            });
    }

    template <typename P>
    void Integer(FieldName name, P member, KeepCurrent)
    {
        add(
            name,
            [name = name.text, member](KeyWriter &w, const R &r) {
                w.WriteInteger(name, std::invoke(member, r));
            },
            [name = name.text, member](const KeyReader &k, R &r) {
                auto &m = std::invoke(member, r);
                m = k.ReadInteger(name, m);
            });
    }

    // Loads as "" when missing.
    template <typename P>
    void Text(FieldName name, P member)
    {
        add(
            name,
            [name = name.text, member](KeyWriter &w, const R &r) {
                w.WriteString(name, std::invoke(member, r));
            },
            [name = name.text, member](const KeyReader &k, R &r) {
                std::invoke(member, r) = k.ReadString(name, QString());
            });
    }

    // A password: stored protected, loads as "" when missing.
    template <typename P>
    void Secret(FieldName name, P member)
    {
        add(
            name,
            [name = name.text, member](KeyWriter &w, const R &r) {
                w.WritePassword(name, std::invoke(member, r));
            },
            [name = name.text, member](const KeyReader &k, R &r) {
                std::invoke(member, r) = k.ReadPassword(name, QString());
            });
    }

    // A date-time as 8 bytes; loads as 0 when missing.
    template <typename P>
    void DateTime(FieldName name, P member)
    {
        add(
            name,
            [name = name.text, member](KeyWriter &w, const R &r) {
                w.WriteDateTime(name, std::invoke(member, r));
            },
            [name = name.text, member](const KeyReader &k, R &r) {
                std::invoke(member, r) = k.ReadDateTime(name, 0);
            });
    }

    // An enumeration stored as its name in `names`; a missing or unknown name loads as
    // `fallback` (or leaves the member as it is).
    template <typename P, std::size_t N>
    void Choice(FieldName name, P member, const char *const (&names)[N], int fallback)
    {
        choice(name, member, names, N, fallback);
    }
    template <typename P, std::size_t N>
    void Choice(FieldName name, P member, const char *const (&names)[N], KeepCurrent)
    {
        choice(name, member, names, N, -1);
    }

    // An ordinal stored as one byte; a missing value, or one of `count` or more, leaves the
    // member as it is.
    template <typename P>
    void Byte(FieldName name, P member, int count)
    {
        add(
            name,
            [name = name.text, member](KeyWriter &w, const R &r) {
                const uint8_t b = uint8_t(std::invoke(member, r));
                w.WriteBinaryData(name, &b, 1);
            },
            [name = name.text, member, count](const KeyReader &k, R &r) {
                uint8_t b = 0;
                if (k.ReadBinaryData(name, &b, 1) == 1 && b < count)
                    std::invoke(member, r) = std::remove_reference_t<decltype(std::invoke(member, r))>(b);
            });
    }

    // A 16-bit word stored as two little-endian bytes; a value of another size leaves the
    // member as it is.
    template <typename P>
    void Word(FieldName name, P member)
    {
        add(
            name,
            [name = name.text, member](KeyWriter &w, const R &r) {
                uchar buf[2];
                qToLittleEndian<quint16>(std::invoke(member, r), buf);
                w.WriteBinaryData(name, buf, 2);
            },
            [name = name.text, member](const KeyReader &k, R &r) {
                uchar buf[2];
                if (k.ReadBinaryData(name, buf, 2) == 2)
                    std::invoke(member, r) = qFromLittleEndian<quint16>(buf);
            });
    }

    // A value with rules of its own.
    void Custom(FieldName name, std::function<void(KeyWriter &, const QString &name, const R &)> write,
                std::function<void(const KeyReader &, const QString &name, R &)> read)
    {
        add(
            name, [name = name.text, write](KeyWriter &w, const R &r) { write(w, name, r); },
            [name = name.text, read](const KeyReader &k, R &r) { read(k, name, r); });
    }

    // A list of items that store and load themselves (SaveToRegistry / LoadFromRegistry with
    // a key), in the numbered sub-keys of `subKey`.
    template <typename P>
    void List(const char *subKey, P member)
    {
        list(
            subKey, member,
            [](TSafeRegistry &reg, const QString &key, const auto &item) { item.SaveToRegistry(reg, key); },
            [](TSafeRegistry &reg, const QString &key, auto &item) { item.LoadFromRegistry(reg, key); });
    }

    // A list of items described by a table of their own.
    template <typename P, typename Item>
    void List(const char *subKey, P member, const RecordTable<Item> &items)
    {
        list(
            subKey, member,
            [&items](TSafeRegistry &reg, const QString &key, const Item &item) {
                KeyWriter w(reg);
                if (w.Open(key))
                    WriteRecord(w, key, items, item);
            },
            [&items](TSafeRegistry &reg, const QString &key, Item &item) {
                KeyReader k(reg);
                k.Load(key);
                ReadRecord(k, key, items, item);
            });
    }

private:
    template <typename W, typename Rd>
    void add(const FieldName &name, W write, Rd read)
    {
        Field f;
        f.subKey = m_subKey;
        f.name = name.text;
        f.write = std::move(write);
        f.read = std::move(read);
        m_fields.append(std::move(f));
    }

    template <typename P>
    void choice(const FieldName &name, P member, const char *const *names, std::size_t count, int fallback)
    {
        add(
            name,
            [name = name.text, member, names](KeyWriter &w, const R &r) {
                w.WriteString(name, QString::fromLatin1(names[int(std::invoke(member, r))]));
            },
            [name = name.text, member, names, count, fallback](const KeyReader &k, R &r) {
                const QString text = k.ReadString(name, QString());
                int i = fallback;
                for (std::size_t n = 0; n < count; ++n) {
                    if (text == QLatin1String(names[n]))
                        i = int(n);
                }
                if (i >= 0)
                    std::invoke(member, r) = std::remove_reference_t<decltype(std::invoke(member, r))>(i);
            });
    }

    template <typename P, typename SaveItem, typename LoadItem>
    void list(const char *subKey, P member, SaveItem saveItem, LoadItem loadItem)
    {
        Field f;
        f.subKey = QString::fromLatin1(subKey);
        f.count = [member](const R &r) { return int(std::invoke(member, r).size()); };
        f.writeItems = [member, saveItem](TSafeRegistry &reg, const QString &key, const R &r) {
            const auto &items = std::invoke(member, r);
            for (std::size_t k = 0; k < items.size(); ++k)
                saveItem(reg, Join(key, QString::number(k + 1)), items[k]);
        };
        f.readItems = [member, loadItem](TSafeRegistry &reg, const QString &key, R &r) {
            auto &items = std::invoke(member, r);
            items.clear();
            for (const QString &sub : ListItemKeys(reg, key)) {
                typename std::remove_reference_t<decltype(items)>::value_type item;
                loadItem(reg, Join(key, sub), item);
                items.push_back(std::move(item));
            }
        };
        m_fields.append(std::move(f));
    }

    QList<Field> m_fields;
    QString m_subKey;
};

// The key of sub-key `sub` of `key` ("" is `key` itself).
inline QString SubKey(const QString &key, const QString &sub)
{
    return sub.isEmpty() ? Absolute(key) : Join(key, sub);
}

// Writes `record` by `table`. `w` has the record's key `key` open; fields of other sub-keys
// open them below `key` in turn. A list key is cleared of stale items before its values and
// items are written; when it cannot be opened, its values and items are skipped.
template <typename R>
void WriteRecord(KeyWriter &w, const QString &key, const RecordTable<R> &table, const R &record)
{
    using Field = typename RecordTable<R>::Field;
    QString open;               // the sub-key `w` writes to
    bool usable = true;         // false while a list key could not be opened
    bool listKeyUnread = false; // the list key is open in the registry; `w` has not read it
    const Field *pendingItems = nullptr;
    auto writeItems = [&] {
        if (pendingItems)
            pendingItems->writeItems(w.Registry(), SubKey(key, pendingItems->subKey), record);
        pendingItems = nullptr;
    };
    for (const Field &f : table.Fields()) {
        if (f.IsList() || f.subKey != open) {
            writeItems();
            open = f.subKey;
            listKeyUnread = false;
            if (f.IsList()) {
                usable = OpenListForWrite(w.Registry(), SubKey(key, f.subKey), f.count(record));
                listKeyUnread = usable;
                pendingItems = usable ? &f : nullptr;
                continue;
            }
            usable = true;
            w.Open(SubKey(key, f.subKey));
        }
        if (!usable)
            continue;
        if (listKeyUnread) {
            w.UseOpenKey();
            listKeyUnread = false;
        }
        f.write(w, record);
    }
    writeItems();
}

// Reads `record` by `table`. `r` holds the values of the record's key `key`; the values of
// other sub-keys are read in turn, lists from their numbered sub-keys.
template <typename R>
void ReadRecord(KeyReader &r, const QString &key, const RecordTable<R> &table, R &record)
{
    QString loaded;
    for (const typename RecordTable<R>::Field &f : table.Fields()) {
        if (f.IsList()) {
            f.readItems(r.Registry(), SubKey(key, f.subKey), record);
            continue;
        }
        if (f.subKey != loaded) {
            r.Load(SubKey(key, f.subKey));
            loaded = f.subKey;
        }
        f.read(r, record);
    }
}

// Writes `record` into `key` (created when missing) in one transaction of the store.
template <typename R>
void SaveRecord(TSafeRegistry &reg, const QString &key, const RecordTable<R> &table, const R &record)
{
    platform::RegistryTransaction transaction(reg.Store());
    KeyWriter w(reg);
    if (w.Open(key))
        WriteRecord(w, key, table, record);
    transaction.commit();
}

template <typename R>
void LoadRecord(TSafeRegistry &reg, const QString &key, const RecordTable<R> &table, R &record)
{
    KeyReader r(reg);
    r.Load(Absolute(key));
    ReadRecord(r, key, table, record);
}

// The same for the key open in `reg`, for a record whose values all live in its own key.
template <typename R>
void SaveRecordToOpenKey(TSafeRegistry &reg, const RecordTable<R> &table, const R &record)
{
    KeyWriter w(reg);
    w.UseOpenKey();
    WriteRecord(w, QString(), table, record);
}

template <typename R>
void LoadRecordFromOpenKey(TSafeRegistry &reg, const RecordTable<R> &table, R &record)
{
    KeyReader r(reg);
    r.LoadOpenKey();
    ReadRecord(r, QString(), table, record);
}

} // namespace taskreg
