#pragma once
// Plugs the execution library into the task record and the program-wide settings: every task
// gets its logger, the task list reads a running worker's progress, archive names get their
// archiver's extension, and the settings load and save the archiver and encryptor lists.
// Each program calls it once at start-up, before settings are loaded and tasks are made.

void InstallExecutionHooks();
