#pragma once
// A small FAT image built for a test with mkfs.vfat and mtools: files copied in, some deleted.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class QTemporaryDir;

struct TCardImage
{
    QString Path;
    QMap<QString, QByteArray> Deleted; // name on the card -> content
    QMap<QString, QByteArray> Live;
    QByteArray Orphan; // a picture in free space that no directory entry knows (at 3 MiB)

    // False (with a warning) when a tool is missing or fails.
    bool Build(const QTemporaryDir &dir, int sizeMb = 4);
    static bool ToolsPresent();
    static QByteArray Png(int width, int height); // a real picture, for thumbnails
};
