#include "backup/alerts/AlertSound.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

TAlertSoundPlayer::TAlertSoundPlayer(QObject *parent)
    : QObject(parent)
{
}

TAlertSoundPlayer::~TAlertSoundPlayer() = default;

void TAlertSoundPlayer::Play(const QString &file)
{
    Stop();
    const QFileInfo fi(file);
    if (file.isEmpty() || !fi.isFile() || !fi.isReadable())
        return;

    // A fresh effect per sound: reusing one across sources can replay the old buffer.
    auto *effect = new QSoundEffect(this);
    m_effect = effect;
    m_file = fi.absoluteFilePath();
    connect(effect, &QSoundEffect::statusChanged, this, [this, effect] {
        if (effect != m_effect)
            return;
        if (effect->status() == QSoundEffect::Ready)
            effect->play();
        else if (effect->status() == QSoundEffect::Error)
            Stop();
    });
    connect(effect, &QSoundEffect::playingChanged, this, [this, effect] {
        if (effect == m_effect && !effect->isPlaying() && effect->status() == QSoundEffect::Ready)
            Stop();
    });
    QTimer::singleShot(LoadTimeoutMs, effect, [this, effect] {
        if (effect == m_effect && effect->status() == QSoundEffect::Loading)
            Stop();
    });
    effect->setSource(QUrl::fromLocalFile(m_file));
}

void TAlertSoundPlayer::Stop()
{
    if (QSoundEffect *effect = m_effect) {
        m_effect = nullptr;
        effect->stop();
        effect->deleteLater();
    }
    m_file.clear();
}

QString TAlertSoundPlayer::CurrentFile() const
{
    return m_file;
}

TAlertSoundPlayer &AlertSoundPlayer()
{
    static TAlertSoundPlayer *player = new TAlertSoundPlayer; // lives as long as the process
    return *player;
}

void PlayAlertSound(const QString &file)
{
    AlertSoundPlayer().Play(file);
}

void StopAlertSound()
{
    AlertSoundPlayer().Stop();
}

QString ResolveSoundFile(const QString &configured)
{
    QString name = configured.trimmed();
    if (name.isEmpty())
        return QString();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(name).isAbsolute())
        return name;
    return platform::resourceFolder(QStringLiteral("brackenhold")) + name;
}
