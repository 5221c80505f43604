#pragma once
// A settings tree held in memory only, with the behaviour of the store file: key and value
// names compare without regard to case and keep the case of their first writing, sub-keys and
// values enumerate in creation order, and transactions nest and roll back. A RegistryStore made
// with RegistryStore::MemoryOnly keeps its keys here instead of in SQLite; rehearsing a save
// into it costs no database work.

#include "platform/RegistryKeyValues.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

class RegistryMemoryTree
{
public:
    RegistryMemoryTree();

    // Key paths as RegistryStore takes them ("A\B", a leading "\" allowed); "" is the root.
    bool keyExists(const QString &key) const;
    void createKey(const QString &key);
    bool deleteKey(const QString &key); // false when missing or the root
    QStringList subKeys(const QString &key) const;
    // The values of `key`, null when it is missing.
    const RegistryKeyValues *values(const QString &key) const;
    // The values of `key` for writing, the key made (with its parents) when missing.
    RegistryKeyValues &writableValues(const QString &key);
    // The key's path as written when it was made (normalized); empty when missing.
    QString keyPath(const QString &key) const;

    // A snapshot to return to (rollback).
    void save();
    void restore();
    void dropSaved();

private:
    struct Node
    {
        QString path; // normalized, as first written
        RegistryKeyValues values;
        QStringList children; // names as written, creation order
    };
    using Nodes = QHash<QString, std::shared_ptr<Node>>; // by lower-case normalized path

    static QString fold(const QString &key);
    Node *find(const QString &key) const;
    Node *make(const QString &key);

    Nodes m_nodes;
    Nodes m_saved;
    bool m_hasSaved = false;
    // The node written last and the key text that named it: a save writes many values in a row
    // into one key.
    mutable QString m_lastKey;
    mutable Node *m_lastNode = nullptr;
};

} // namespace platform
