#include "backup/tasks/RegistryHelpers.h"

#include "backup/config/SafeRegistry.h"

#include <algorithm>

namespace taskreg {

QString Absolute(const QString &key)
{
    return key.startsWith(QLatin1Char('\\')) ? key : QLatin1Char('\\') + key;
}

QString Join(const QString &key, const QString &sub)
{
    QString k = Absolute(key);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return sub.startsWith(QLatin1Char('\\')) ? k + sub : k + QLatin1Char('\\') + sub;
}

bool OpenForRead(TSafeRegistry &reg, const QString &key)
{
    reg.CloseKey();
    return reg.OpenKeyReadOnly(Absolute(key));
}

bool OpenListForWrite(TSafeRegistry &reg, const QString &key)
{
    reg.CloseKey();
    if (!reg.OpenKey(Absolute(key), true))
        return false;
    const QStringList subs = reg.GetKeyNames();
    for (const QString &name : subs)
        reg.DeleteKey(name);
    return true;
}

QStringList ListItemKeys(TSafeRegistry &reg, const QString &key)
{
    if (!OpenForRead(reg, key))
        return {};
    const QStringList names = reg.GetKeyNames();
    struct Item
    {
        bool numeric;
        qulonglong number;
        int order;
        QString name;
    };
    std::vector<Item> items;
    items.reserve(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        bool ok = false;
        const qulonglong n = names[i].toULongLong(&ok);
        items.push_back({ok, n, i, names[i]});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        if (a.numeric != b.numeric)
            return a.numeric;
        if (a.numeric && a.number != b.number)
            return a.number < b.number;
        return a.order < b.order;
    });
    QStringList result;
    for (const Item &it : items)
        result << it.name;
    return result;
}

} // namespace taskreg
