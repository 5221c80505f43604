#pragma once
// Sizes as the property dialogs and lists show them.

#include <QString>

// Below 1024 the number itself; below 2 MB in KB, below 2 GB in MB, else in GB (whole units),
// digits grouped by thousands: 1536 -> "1 KB", 5000000 -> "4 MB".
QString SizeWithUnit(qint64 bytes);
// "1 KB (1,536 bytes)".
QString SizeWithBytes(qint64 bytes);
// The space a file takes in 4096-byte blocks.
qint64 SizeOnDisk(qint64 bytes);
