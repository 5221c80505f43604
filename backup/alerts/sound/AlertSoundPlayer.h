#pragma once
// Alert sounds through Qt Multimedia: one QSoundEffect per sound, on the GUI thread. Lives in
// the sound module (see AlertSoundModule.h); the core hands it checked WAV files only.

#include "backup/alerts/AlertSoundOutput.h"

#include <QList>
#include <QObject>

class QSoundEffect;

class TAlertSoundPlayer : public QObject, public TAlertSoundOutput
{
    Q_OBJECT
public:
    explicit TAlertSoundPlayer(QObject *parent = nullptr);
    ~TAlertSoundPlayer() override;

    bool HasOutputDevice() override;
    void Play(const QString &file) override;
    void Stop() override;
    QString CurrentFile() const override;
    void Finish() override;

private:
    void Retire(QSoundEffect *effect);

    QSoundEffect *m_effect = nullptr;
    QString m_file;
    // Effects stopped while still loading: destroying one then blocks until its loader
    // finishes, which for a damaged file is never. They are destroyed once loading has ended.
    QList<QSoundEffect *> m_loading;
};
