#pragma once
// Alert sounds: WAV files played asynchronously on the GUI thread. One sound plays at a
// time; starting a new one cuts the previous one off. A file that is missing or cannot be
// played gives silence, never an error and never a default beep.

#include <QList>
#include <QObject>
#include <QString>

class QSoundEffect;

class TAlertSoundPlayer : public QObject
{
    Q_OBJECT
public:
    explicit TAlertSoundPlayer(QObject *parent = nullptr);
    ~TAlertSoundPlayer() override;

    void Play(const QString &file);
    void Stop();

    // The file now loading or playing; empty when silent. Files that never finish loading
    // (not WAV) are given up after LoadTimeoutMs.
    QString CurrentFile() const;
    static constexpr int LoadTimeoutMs = 3000;

    // Whether the file is a PCM or float WAV file whose data chunk is complete. Other files
    // are never handed to the audio layer: it keeps them loading for ever, and while one
    // loads, destroying any sound effect blocks the GUI thread.
    static bool LooksLikeWav(const QString &file);

    // Whether sounds can be heard: a sound server runs and offers an output device. Asked
    // once, when the first sound is due; without one, the program says so once on standard
    // error and plays nothing (touching the audio layer then only fills standard error with
    // its own complaints). AssumeAudioOutput replaces the question's answer.
    static bool AudioOutputAvailable();
    static void AssumeAudioOutput(bool available);

    // Lets a sound that is still loading finish loading (at most LoadTimeoutMs) and stops
    // it. A program that is about to end calls it: the audio layer hangs at exit while a
    // sound is still loading.
    void Finish();

private:
    void Retire(QSoundEffect *effect);

    QSoundEffect *m_effect = nullptr;
    QString m_file;
    // Effects stopped while still loading: destroying one then blocks until its loader
    // finishes, which for a damaged file is never. They are destroyed once loading has ended.
    QList<QSoundEffect *> m_loading;
};

// The program-wide player (created on first use in the calling thread, which must be the
// GUI thread).
TAlertSoundPlayer &AlertSoundPlayer();
void PlayAlertSound(const QString &file);
void StopAlertSound();
// Before a program ends: see TAlertSoundPlayer::Finish.
void FinishAlertSound();

// The full path of a configured sound file: blanks trimmed, "\" read as "/", and a relative
// name taken from the program's resource folder.
QString ResolveSoundFile(const QString &configured);
