#pragma once
// The rows of the SmartDetect page's drive list, read from the mounted volumes. Reading asks
// every volume for its size, label and serial number and may be slow on network mounts: the
// dialog reads them on a worker thread.

#include <QList>
#include <QString>

struct TDriveRow
{
    QString Disk;   // mount point, with " (" + label + ")" when the label is not empty
    QString Type;   // the drive's kind name
    QString Size;   // total size with thousands separators, or "Not Available"
    QString Serial; // 8 upper-case hexadecimal digits
    QString Status; // "Ready" or "No media"
    QString MountPoint;
    QString Label;
};

class TDriveRows
{
public:
    // One row per mounted block-device or network volume, in mount order.
    static QList<TDriveRow> Read();
    // The row of one volume.
    static TDriveRow Row(const QString &mountPoint);
};
