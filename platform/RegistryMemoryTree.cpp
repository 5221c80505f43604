/*
 * Holds the tree as a flat hash from folded path to node, with each node's child list giving
 * creation order. Reads go through find and writes through make, and both leave their last hit in
 * m_lastKey and m_lastNode for the next call. Nodes sit behind shared pointers, so their addresses
 * survive a rehash. deleteKey and restore do drop nodes and therefore clear that pair; pointers
 * and references obtained from values and writableValues to dropped nodes end there too.
 */
#include "platform/RegistryMemoryTree.h"

#include "platform/RegistryStore.h"

namespace platform {

// The root lives under the empty path; make starts its walk from it and deleteKey refuses to
// remove it.
RegistryMemoryTree::RegistryMemoryTree() { m_nodes.insert(QString(), std::make_shared<Node>()); }

QString RegistryMemoryTree::fold(const QString &key)
{
    return RegistryStore::foldName(RegistryStore::normalizeKey(key));
}

RegistryMemoryTree::Node *RegistryMemoryTree::find(const QString &key) const
{
    // Equal data pointers and sizes mean the same shared text, which spares the comparison. A miss
    // is not remembered, so a key made later is found.
    if (m_lastNode && key.size() == m_lastKey.size()
        && (key.constData() == m_lastKey.constData() || key == m_lastKey))
        return m_lastNode;
    const auto it = m_nodes.constFind(fold(key));
    if (it == m_nodes.constEnd())
        return nullptr;
    m_lastKey = key;
    m_lastNode = it->get();
    return m_lastNode;
}

RegistryMemoryTree::Node *RegistryMemoryTree::make(const QString &key)
{
    if (Node *n = find(key))
        return n;
    const QString norm = RegistryStore::normalizeKey(key);
    const QString lower = RegistryStore::foldName(norm);
    Node *parent = m_nodes.value(QString()).get();
    qsizetype start = 0;
    // For "A\B" the ends are 1 and 3, so "a" is found or made before "a\b" and a parent exists
    // before its child.
    while (start <= norm.size()) {
        qsizetype end = norm.indexOf(QLatin1Char('\\'), start);
        if (end < 0)
            end = norm.size();
        const QString lpath = lower.left(end);
        auto it = m_nodes.find(lpath);
        if (it == m_nodes.end()) {
            auto node = std::make_shared<Node>();
            // The case of a parent made before stays; the new name keeps its own.
            node->path = parent->path.isEmpty()
                             ? norm.mid(start, end - start)
                             : parent->path + QLatin1Char('\\') + norm.mid(start, end - start);
            parent->children << norm.mid(start, end - start);
            it = m_nodes.insert(lpath, std::move(node));
        }
        parent = it->get();
        start = end + 1;
    }
    m_lastKey = key;
    m_lastNode = parent;
    return parent;
}

bool RegistryMemoryTree::keyExists(const QString &key) const { return find(key) != nullptr; }

void RegistryMemoryTree::createKey(const QString &key) { make(key); }

bool RegistryMemoryTree::deleteKey(const QString &key)
{
    const QString lower = fold(key);
    if (lower.isEmpty() || !m_nodes.contains(lower))
        return false;
    m_lastNode = nullptr;
    m_lastKey.clear();
    // The separator spares siblings: deleting "a\b" takes "a\b\c" along but not "a\bc".
    const QString below = lower + QLatin1Char('\\');
    m_nodes.removeIf(
        [&](const Nodes::iterator &it) { return it.key() == lower || it.key().startsWith(below); });
    const qsizetype cut = lower.lastIndexOf(QLatin1Char('\\'));
    Node *parent = m_nodes.value(cut < 0 ? QString() : lower.left(cut)).get();
    const QString name = lower.mid(cut + 1);
    parent->children.removeIf([&](const QString &child) { return RegistryStore::foldName(child) == name; });
    return true;
}

QStringList RegistryMemoryTree::subKeys(const QString &key) const
{
    const Node *n = find(key);
    return n ? n->children : QStringList();
}

const RegistryKeyValues *RegistryMemoryTree::values(const QString &key) const
{
    const Node *n = find(key);
    return n ? &n->values : nullptr;
}

RegistryKeyValues &RegistryMemoryTree::writableValues(const QString &key) { return make(key)->values; }

QString RegistryMemoryTree::keyPath(const QString &key) const
{
    const Node *n = find(key);
    return n ? n->path : QString();
}

void RegistryMemoryTree::save()
{
    m_saved.clear();
    m_saved.reserve(m_nodes.size());
    // Nodes are copied, not shared, or writes made after save would reach the snapshot too.
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it)
        m_saved.insert(it.key(), std::make_shared<Node>(**it));
    m_hasSaved = true;
}

void RegistryMemoryTree::restore()
{
    // The snapshot is used up by a restore, so a second call without a save between does nothing.
    if (!m_hasSaved)
        return;
    m_nodes = std::move(m_saved);
    m_saved = Nodes();
    m_hasSaved = false;
    m_lastNode = nullptr;
    m_lastKey.clear();
}

void RegistryMemoryTree::dropSaved()
{
    m_saved = Nodes();
    m_hasSaved = false;
}

} // namespace platform
