#pragma once
// What every Brackenhold program sets up before it loads settings or tasks. Called first
// thing by each program's start-up, so nothing depends on the order of static initialisation.

class TMainData;

// The runner's hooks into tasks and settings (loggers, progress, archiver lists and their
// extensions), the locale's month and day names for folder-name variables, and the sound
// module as the source of alert sounds (loaded when the first sound is due).
void InstallBackupServices();

// The long-running program's start: each task's log file gets its size check as the program
// starts (a limit of 0 empties it).
void CheckLogSizesAtProgramStart(const TMainData &data);
