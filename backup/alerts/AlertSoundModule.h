#pragma once
// The sound module: the audio layer (and the libraries it pulls in) lives in a module of its
// own, loaded from <program folder>/../lib/brackenhold/ when the first alert sound is due, so
// that a program that never plays a sound never loads it.

#include <QString>

class TAlertSoundOutput;

// The module's file for the running program.
QString AlertSoundModulePath();

// Loads the module and makes its output; nullptr (after a line on standard error) when the
// module is missing or not a sound module. A loader for SetAlertSoundLoader.
TAlertSoundOutput *LoadAlertSoundModule();
