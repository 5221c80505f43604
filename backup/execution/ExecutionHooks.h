#pragma once
// Plugs the execution library into the task record: every task gets its logger, and the
// task list reads a running worker's progress. Call once at start-up, before tasks are made.

void InstallExecutionHooks();
