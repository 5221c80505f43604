#pragma once
// A drive chosen for scanning: the front end's copy of the engine's drive record. Drives are
// shared: elements found on a drive keep it alive after the drive list is rebuilt.

#include "recovery/engine/undelete.h"

#include <QString>

#include <memory>

class TRecoveryDrive
{
public:
    explicit TRecoveryDrive(const TDriveRecord &record)
        : Record(record)
    {
    }

    TDriveRecord Record;

    int32_t Index() const { return Record.Index; }
    char Letter() const { return Record.Letter; }
    QString Label() const;      // up to 30 characters, as stored
    QString Path() const;       // device path or image file
    QString MountPoint() const; // "" when not mounted
    QString FileSystem() const;
    bool IsImage() const { return Record.IsImage != 0; }

    // A letter drive shows "X:\ (label)" as it always did; on this platform a drive has no letter
    // and shows its device or image path with the trimmed label in parentheses.
    QString Caption() const;

    // Texts of the drive list's columns.
    QString DriveText() const;      // path or letter, " (" + label + ")" when there is one
    QString TotalSpaceText() const; // digits with thousands separators
    QString SerialText() const;     // at least 8 upper-case hex digits
    bool Ready() const { return Record.MediaState == DRIVE_STATE_READY; }
    QString StatusText() const; // "Ready" or "No media"
};

using TRecoveryDrivePtr = std::shared_ptr<TRecoveryDrive>;

// Copies a fixed-size, NUL-padded UTF-8 field.
QString FixedText(const char *field, int size);
// Digits with the locale's thousands separators ("1,234,567").
QString ThousandsText(qint64 value);
