#pragma once
// Files for the run tests: written with a chosen modification time.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testfiles {

// Writes `data` to `path` (making its folders) and stamps it with `time`; false on failure.
inline bool writeStamped(const QString &path, const QByteArray &data, const QDateTime &time)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.flush(); // a later flush would stamp the file with the current time
    return f.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace testfiles
