#include "platform/FileAttributes.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform {

bool fileAttributes(const QString &path, uint32_t &attributes)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    attributes = 0;
    if (!(st.st_mode & S_IWUSR))
        attributes |= AttrReadOnly;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        attributes |= AttrHidden;
    if (S_ISDIR(st.st_mode))
        attributes |= AttrDirectory;
    return true;
}

bool setReadOnly(const QString &path, bool readOnly)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    if (::stat(p.constData(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return mode == (st.st_mode & 07777) || ::chmod(p.constData(), mode) == 0;
}

} // namespace platform
