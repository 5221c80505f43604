#pragma once
// The path list of the scans: an unsorted list of full paths that adds only absent paths.
// Paths compare exactly (on this platform "a.txt" and "A.txt" are two files). Look-ups are
// hashed, so a scan of a million files stays linear.

#include <QHash>
#include <QString>
#include <QStringList>

class TFilesList
{
public:
    // Index of `path`; appended when the list does not hold it yet.
    int FileAdd(const QString &path);
    int IndexOf(const QString &path) const { return m_index.value(path, -1); }
    bool Contains(const QString &path) const { return m_index.contains(path); }

    int Count() const { return int(m_paths.size()); }
    const QString &At(int i) const { return m_paths.at(i); }
    const QStringList &Paths() const { return m_paths; }
    void Clear();
    // Makes room for `count` paths in all.
    void Reserve(int count)
    {
        m_paths.reserve(count);
        m_index.reserve(count);
    }

private:
    QStringList m_paths;
    QHash<QString, int> m_index;
};
