#pragma once
// What the state rules of the task properties dialog depend on, read from the pages that
// hold the governing controls.

#include "backup/tasks/Task.h"

struct TPropState
{
    int Action = 0; // action list position: 0 Backup, 1 Synchronization, 2 Move
    int Dest = 0;   // destination list position: 0 Local/LAN, 1 FTP, -1 none
    TDestType DestType = dtLocal;
    bool CompressUse = false; // "Use compression" ticked
    bool CryptUse = false;    // "Use encryption" ticked

    bool BackupOrMove() const { return Action == 0 || Action == 2; }
    bool CompressOn() const { return CompressUse && BackupOrMove(); }
    bool CryptOn() const { return CryptUse && BackupOrMove(); }
    // The "Old Versions" and "Obsolete Files" pages as a whole.
    bool KeepPages() const { return !CompressUse && DestType != dtCdDvd && DestType != dtEmail; }
};
