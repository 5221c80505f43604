#pragma once
// Alert sounds: WAV files played asynchronously on the GUI thread. One sound plays at a
// time; starting a new one cuts the previous one off. A file that is missing or cannot be
// played gives silence, never an error and never a default beep. The playing is done by an
// output (TAlertSoundOutput) that the program's start-up makes available through a loader;
// the loader runs only when the first sound is due.

#include <QString>

#include <functional>

class TAlertSoundOutput;

// Called at most once, when the first sound is due; returns nullptr when no output can be had
// (after saying why on standard error). Without a loader every sound is silent.
using TAlertSoundLoader = std::function<TAlertSoundOutput *()>;
void SetAlertSoundLoader(TAlertSoundLoader loader);

// Files that never finish loading (not WAV) are given up after this time.
inline constexpr int AlertSoundLoadTimeoutMs = 3000;

// Whether the file is a PCM or float WAV file whose data chunk is complete. Other files are
// never handed to the audio layer: it keeps them loading for ever, and while one loads,
// destroying any sound effect blocks the GUI thread.
bool LooksLikeWav(const QString &file);

// Whether sounds can be heard: a sound server runs and the output offers a device. Asked once,
// when the first sound is due; without one, the program says so once on standard error and
// plays nothing (touching the audio layer then only fills standard error with its own
// complaints). AssumeAudioOutput replaces the question's answer.
bool AudioOutputAvailable();
void AssumeAudioOutput(bool available);

void PlayAlertSound(const QString &file);
void StopAlertSound();
// The file now loading or playing; empty when silent.
QString CurrentAlertSound();
// Before a program ends: lets a sound that is still loading finish loading (at most
// AlertSoundLoadTimeoutMs) and stops it. The audio layer hangs at exit while a sound loads.
void FinishAlertSound();

// The full path of a configured sound file: blanks trimmed, "\" read as "/", and a relative
// name taken from the program's resource folder.
QString ResolveSoundFile(const QString &configured);
