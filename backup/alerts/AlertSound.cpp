#include "backup/alerts/AlertSound.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <optional>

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

bool TAlertSoundPlayer::LooksLikeWav(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray riff = f.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return false;
    bool format = false;
    // Walk the chunks: a usable "fmt " chunk must come before "data".
    for (int guard = 0; guard < 64; ++guard) {
        const QByteArray head = f.read(8);
        if (head.size() < 8)
            return false;
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        if (head.startsWith("fmt ")) {
            const QByteArray fmt = f.read(qMin<quint32>(size, 64));
            if (fmt.size() < 16)
                return false;
            const quint16 tag = qFromLittleEndian<quint16>(fmt.constData());
            const quint16 channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
            const quint16 bits = qFromLittleEndian<quint16>(fmt.constData() + 14);
            format = (tag == 1 || tag == 3 || tag == 0xFFFE) && channels >= 1 && bits >= 8 && bits % 8 == 0;
            if (!format)
                return false;
            if (!f.seek(f.pos() - fmt.size() + size + (size & 1)))
                return false;
        } else if (head.startsWith("data")) {
            // A body shorter than its header says would keep the loader waiting for ever.
            return format && size > 0 && f.pos() + qint64(size) <= f.size();
        } else if (!f.seek(f.pos() + size + (size & 1))) {
            return false;
        }
    }
    return false;
}

void TAlertSoundPlayer::Retire(QSoundEffect *effect)
{
    effect->disconnect(this);
    effect->stop();
    if (effect->status() != QSoundEffect::Loading) {
        effect->deleteLater();
        return;
    }
    m_loading << effect;
    connect(effect, &QSoundEffect::statusChanged, this, [this, effect] {
        if (effect->status() != QSoundEffect::Loading && m_loading.removeOne(effect))
            effect->deleteLater();
    });
}

namespace {

std::optional<bool> g_audioOutput;

bool probeAudioOutput()
{
    // The audio layer talks to a sound server only; look for one before touching it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool server = !qEnvironmentVariableIsEmpty("PULSE_SERVER")
                        || (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native")));
    return server && !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace

bool TAlertSoundPlayer::AudioOutputAvailable()
{
    if (!g_audioOutput) {
        g_audioOutput = probeAudioOutput();
        if (!*g_audioOutput)
            std::fprintf(stderr, "%s: no audio device: alert sounds are not played\n",
                         qPrintable(QCoreApplication::applicationName()));
    }
    return *g_audioOutput;
}

void TAlertSoundPlayer::AssumeAudioOutput(bool available)
{
    g_audioOutput = available;
}

void TAlertSoundPlayer::Finish()
{
    QElapsedTimer timer;
    timer.start();
    while (m_effect && m_effect->status() == QSoundEffect::Loading && timer.elapsed() < LoadTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Stop();
    while (!m_loading.isEmpty() && timer.elapsed() < 2 * LoadTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TAlertSoundPlayer::Play(const QString &file)
{
    Stop();
    const QFileInfo fi(file);
    if (file.isEmpty() || !fi.isFile() || !fi.isReadable() || !LooksLikeWav(file) || !AudioOutputAvailable())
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
        Retire(effect);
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

void FinishAlertSound()
{
    AlertSoundPlayer().Finish();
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
