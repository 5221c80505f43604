#pragma once
// What plays alert sounds: the audio layer behind one interface, so that the programs load it
// (and the audio libraries with it) only when a sound is due. The core checks the file before
// it reaches Play; an output only plays.

#include <QString>

class TAlertSoundOutput
{
public:
    virtual ~TAlertSoundOutput() = default;

    // Whether the audio layer offers an output device. Asked once, before the first sound.
    virtual bool HasOutputDevice() = 0;
    // Plays a complete WAV file (an absolute path), cutting off the sound before it.
    virtual void Play(const QString &file) = 0;
    virtual void Stop() = 0;
    // The file now loading or playing; empty when silent.
    virtual QString CurrentFile() const = 0;
    // Lets a sound that is still loading finish loading and stops it, before the program ends.
    virtual void Finish() = 0;
};

// The name under which the sound module exports its factory: a C function taking nothing and
// returning a new TAlertSoundOutput that lives as long as the process.
#define BH_ALERT_SOUND_FACTORY "CreateAlertSoundOutput"
