/*
 * Decides where a recovered file may be written and under which name. Path parts and names are
 * cleaned as plain strings, while the folder check and the collision numbers ask the disk. A name
 * reported free is not reserved, so it holds only for the moment of the check.
 */
#include "recovery/RecoveryPaths.h"

#include <QDir>
#include <QFileInfo>

bool ValidateAndCreateFolder(const QString &folder)
{
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')) || folder.contains(QChar(0)))
        return false;
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    // exists() follows links and is false for a dangling one, so links are asked for separately.
    if (info.exists() || info.isSymLink())
        return false;
    // Needs a new QFileInfo, as the first one may have cached the state before creation.
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

QString KeepStructureSubFolder(const QString &volumePath)
{
    if (!volumePath.startsWith(QLatin1Char('/')))
        return QString();
    // "/docs/../a/x.txt" is cut to "/docs/../a" and ends as "docs/a/".
    const QString folder = volumePath.left(volumePath.lastIndexOf(QLatin1Char('/')));
    QStringList parts;
    for (const QString &p : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            continue;
        parts.append(QString(p).replace(QChar(0), QLatin1Char('_')));
    }
    return parts.isEmpty() ? QString() : parts.join(QLatin1Char('/')) + QLatin1Char('/');
}

QString SafeFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe.replace(QChar(0), QLatin1Char('_'));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.prepend(QLatin1Char('_'));
    return safe;
}

void SplitName(const QString &name, QString &base, QString &ext)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    ext = dot < 0 ? QString() : name.mid(dot);
    // For "a.txt.txt" the extension is ".txt", first found at 1, so the base is "a".
    const qsizetype at = ext.isEmpty() ? -1 : name.indexOf(ext);
    base = at < 0 ? name : name.left(at);
}

bool NameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString NumberedFreeName(const QString &folder, const QString &base, const QString &ext, int &hint,
                         int maxNumber)
{
    // The hint only skips numbers known to be taken a moment ago; a number freed since then is
    // not reused, which is harmless.
    for (int n = qMax(1, hint + 1); n <= maxNumber; ++n) {
        // `folder` must already end with "/".
        const QString name = folder + base + QLatin1Char('_') + QString::number(n) + ext;
        if (!NameTaken(name)) {
            hint = n;
            return name;
        }
    }
    return QString();
}
