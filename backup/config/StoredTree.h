#pragma once
// The values that a save writes under one key, taken by rehearsing the save in a scratch store
// that lives in memory only (no database). Two processes share the settings store: a program that keeps what
// it loaded as a TStoredTree writes back only the values it changed itself since, and leaves every other
// value as the other process may have set it.

#include "platform/RegistryKeyValues.h"
#include "platform/RegistryStore.h"

#include <QMap>
#include <QString>

#include <functional>

class TSafeRegistry;

class TStoredTree
{
public:
    using Writer = std::function<bool(TSafeRegistry &reg)>;

    // What `write` stores under `key` (an absolute key path), starting from nothing.
    static TStoredTree Capture(const QString &key, const Writer &write);

    // Every key path (as written, parents first) with its values in name order. Protected
    // values come as TSafeRegistry::ClearSecretType with their text in the clear.
    void ForEach(const std::function<void(const QString &keyPath, const QList<platform::RegValue> &values)>
                     &visit) const;

    // Writes into `store` what differs from `before`: keys and values added or changed, values
    // and keys gone. Protected values are protected with `store`'s key as they are written.
    bool WriteChangesSince(const TStoredTree &before, platform::RegistryStore &store, QString *error) const;
    // A copy without `key` (an absolute key path) and the keys below it.
    TStoredTree Without(const QString &key) const;

private:
    struct Key
    {
        QString path;
        platform::RegistryKeyValues values; // creation order, found by folded name
        QByteArray record;                  // the values' stored form: equal records, equal values
    };
    bool WriteValue(platform::RegistryStore &store, const QString &path, const platform::RegValue &v,
                    QString *error) const;

    QMap<QString, Key> m_keys; // by folded path: parents come before their children
};
