#include "backup/config/StoredTree.h"

#include "backup/config/SafeRegistry.h"
#include "platform/PasswordProtection.h"
#include "platform/RegistryMemoryTree.h"

#include <algorithm>

namespace {

bool sameValue(const platform::RegValue &a, const platform::RegValue &b)
{
    return a.type == b.type && a.data == b.data && a.name == b.name;
}

// The values in the order of their folded names: the order in which a save writes a key's
// changed values, and so the order a key written whole enumerates in.
QList<platform::RegValue> inNameOrder(const platform::RegistryKeyValues &values)
{
    QList<platform::RegValue> list = values.list();
    std::sort(list.begin(), list.end(), [](const platform::RegValue &a, const platform::RegValue &b) {
        return platform::RegistryStore::foldName(a.name) < platform::RegistryStore::foldName(b.name);
    });
    return list;
}

} // namespace

TStoredTree TStoredTree::Capture(const QString &key, const Writer &write)
{
    // A fresh tree in memory holds only what this capture writes; making it costs nothing
    // worth keeping it for the next capture.
    platform::RegistryStore scratch(platform::RegistryStore::MemoryOnly);
    const QString root = platform::RegistryStore::normalizeKey(key);
    {
        TSafeRegistry reg(&scratch);
        reg.KeepSecretsInTheClear(true);
        write(reg);
    }
    const platform::RegistryMemoryTree &written = *scratch.memoryTree();
    TStoredTree tree;
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString path = pending.takeFirst();
        const platform::RegistryKeyValues *values = written.values(path);
        if (!values)
            continue;
        Key k{path, *values, QByteArray()};
        k.record = k.values.record();
        tree.m_keys.insert(platform::RegistryStore::foldName(path), k);
        for (const QString &sub : written.subKeys(path))
            pending << path + QLatin1Char('\\') + sub;
    }
    return tree;
}

void TStoredTree::ForEach(
    const std::function<void(const QString &keyPath, const QList<platform::RegValue> &values)> &visit) const
{
    for (const Key &k : m_keys)
        visit(k.path, inNameOrder(k.values));
}

bool TStoredTree::WriteValue(platform::RegistryStore &store, const QString &path, const platform::RegValue &v,
                             QString *error) const
{
    if (v.type != TSafeRegistry::ClearSecretType) {
        if (store.setValue(path, v.name, v.type, v.data))
            return true;
        if (error)
            *error = store.errorString();
        return false;
    }
    // An empty password is stored as empty text, as a save writes it.
    const auto prot = v.data.isEmpty() ? std::optional<QString>(QString())
                                       : platform::PasswordProtection::protect(store.path(), v.text());
    if (!prot) {
        if (error)
            *error = QStringLiteral("the password key file cannot be used");
        return false;
    }
    if (store.setText(path, v.name, platform::RegSz, *prot))
        return true;
    if (error)
        *error = store.errorString();
    return false;
}

bool TStoredTree::WriteChangesSince(const TStoredTree &before, platform::RegistryStore &store,
                                    QString *error) const
{
    platform::RegistryTransaction transaction(store);
    auto fail = [&](const QString &why) {
        if (error && error->isEmpty())
            *error = why;
        return false;
    };
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        const auto old = before.m_keys.constFind(it.key());
        // The key may be missing from the store even when `before` has it: `before` is what
        // this process would have written, not what the store holds.
        bool keyMade = false;
        if (old == before.m_keys.cend()) {
            if (!store.createKey(it->path))
                return fail(store.errorString());
            keyMade = true;
        }
        // Equal records hold the same values under the same names: nothing to write.
        if (old != before.m_keys.cend() && old->record == it->record)
            continue;
        for (const platform::RegValue &v : inNameOrder(it->values)) {
            if (old != before.m_keys.cend()) {
                const auto was = old->values.find(v.name);
                if (was && sameValue(*was, v))
                    continue;
            }
            if (!keyMade && !store.createKey(it->path))
                return fail(store.errorString());
            keyMade = true;
            if (!WriteValue(store, it->path, v, error))
                return fail(store.errorString());
        }
        if (old == before.m_keys.cend())
            continue;
        for (const platform::RegValue &was : old->values.list()) {
            // Deleting what is not there would fail the whole transaction.
            if (!it->values.find(was.name) && store.valueExists(it->path, was.name))
                store.deleteValue(it->path, was.name);
        }
    }
    // Children come after their parents, so walking backwards removes the deepest keys first.
    for (auto it = before.m_keys.cend(); it != before.m_keys.cbegin();) {
        --it;
        if (!m_keys.contains(it.key()) && store.keyExists(it->path))
            store.deleteKey(it->path);
    }
    if (!transaction.commit())
        return fail(store.errorString());
    return true;
}

TStoredTree TStoredTree::Without(const QString &key) const
{
    const QString cut = platform::RegistryStore::normalizeKey(key).toLower();
    TStoredTree copy;
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        const QString path = platform::RegistryStore::normalizeKey(it->path).toLower();
        if (path != cut && !path.startsWith(cut + QLatin1Char('\\')))
            copy.m_keys.insert(it.key(), *it);
    }
    return copy;
}
