#pragma once
// Reading a device without the right to open it: UDisks2 on the system bus opens it read-only
// for us (Block.OpenForBackup). UDisks asks polkit, which may ask the user for a password, and
// hands back a descriptor. The program itself never runs as root.

#include <QString>

class TUDisksOpener
{
public:
    // A read-only descriptor of `device` (e.g. /dev/sdb1) that the caller closes, or -1 with the
    // reason in `error`: no system bus, UDisks2 absent, the device unknown to it, or refused
    // (not authorized, dismissed). Events are handled while polkit waits for the user.
    static int OpenForBackup(const QString &device, QString *error, int timeoutMs = 10 * 60 * 1000);

private:
    static QString BlockObjectOf(const QString &device, QString *error);
};
