#include "backup/execution/FilesList.h"

int TFilesList::FileAdd(const QString &path)
{
    auto it = m_index.constFind(path);
    if (it != m_index.constEnd())
        return it.value();
    const int i = int(m_paths.size());
    m_paths.append(path);
    m_index.insert(path, i);
    return i;
}

void TFilesList::Clear()
{
    m_paths.clear();
    m_index.clear();
}
