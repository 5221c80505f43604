/*
 * Plays one sound file at a time with QSoundEffect, asynchronously. Play replaces the current
 * effect, and its status signal starts it once loaded; the end of playback, an error or a load
 * time-out leads to Stop, which passes the effect to Retire for deletion. An effect still loading
 * is parked in m_loading until its status changes.
 */
#include "backup/alerts/sound/AlertSoundPlayer.h"

#include "backup/alerts/AlertSound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

TAlertSoundPlayer::TAlertSoundPlayer(QObject *parent)
    : QObject(parent)
{
}

TAlertSoundPlayer::~TAlertSoundPlayer()
{
    Stop();
    // Effects that never finished loading are left alone (see m_loading).
    for (QSoundEffect *effect : std::as_const(m_loading))
        effect->setParent(nullptr);
}

bool TAlertSoundPlayer::HasOutputDevice() { return !QMediaDevices::audioOutputs().isEmpty(); }

void TAlertSoundPlayer::Retire(QSoundEffect *effect)
{
    // Removes the handlers set in Play first, so that stop() does not call back into this object.
    effect->disconnect(this);
    effect->stop();
    if (effect->status() != QSoundEffect::Loading) {
        effect->deleteLater();
        return;
    }
    m_loading << effect;
    connect(effect, &QSoundEffect::statusChanged, this, [this, effect] {
        // removeOne() succeeds once per effect, so a further status change does not schedule a
        // second deletion.
        if (effect->status() != QSoundEffect::Loading && m_loading.removeOne(effect))
            effect->deleteLater();
    });
}

void TAlertSoundPlayer::Finish()
{
    QElapsedTimer timer;
    timer.start();
    while (m_effect && m_effect->status() == QSoundEffect::Loading
           && timer.elapsed() < AlertSoundLoadTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Stop();
    // The same timer keeps running, so both waits together are bounded by about twice the load
    // time-out.
    while (!m_loading.isEmpty() && timer.elapsed() < 2 * AlertSoundLoadTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() does not by itself carry out these deferred deletions, so they are flushed
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TAlertSoundPlayer::Play(const QString &file)
{
    Stop();
    // A fresh effect per sound: reusing one across sources can replay the old buffer.
    auto *effect = new QSoundEffect(this);
    // Set before setSource(), because the handlers ignore an effect that is not the current one.
    m_effect = effect;
    m_file = file;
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
    QTimer::singleShot(AlertSoundLoadTimeoutMs, effect, [this, effect] {
        if (effect == m_effect && effect->status() == QSoundEffect::Loading)
            Stop();
    });
    effect->setSource(QUrl::fromLocalFile(m_file));
}

void TAlertSoundPlayer::Stop()
{
    if (QSoundEffect *effect = m_effect) {
        m_effect = nullptr;
        Retire(effect);
    }
    m_file.clear();
}

QString TAlertSoundPlayer::CurrentFile() const { return m_file; }
