/*
 * Checks alert sound files and hands the playable ones to an output that is loaded on demand.
 * PlayAlertSound silences the current sound first, then tests the file, the WAV structure and the
 * audio device in that order, so a bad file never causes the output to be loaded. The output
 * pointer and the device answer are shared by all functions without a lock, so the calls belong on
 * one thread. The loader has to be set before the first sound, since a negative device answer is
 * remembered too.
 */
#include "backup/alerts/AlertSound.h"

#include "backup/alerts/AlertSoundOutput.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>
#include <optional>

namespace {

TAlertSoundLoader g_loader;
TAlertSoundOutput *g_output = nullptr; // lives as long as the process
bool g_loaded = false;
std::optional<bool> g_audioOutput;

// The output, loaded when first wanted.
TAlertSoundOutput *output()
{
    // The flag is set only when a loader exists, so a call made before SetAlertSoundLoader does
    // not use up the single attempt. A loader that returns null is not asked again.
    if (!g_loaded && g_loader) {
        g_loaded = true;
        g_output = g_loader();
    }
    return g_output;
}

bool soundServerRuns()
{
    // The audio layer talks to a sound server only; look for one before loading it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER")
           || (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native")));
}

} // namespace

void SetAlertSoundLoader(TAlertSoundLoader loader) { g_loader = std::move(loader); }

bool LooksLikeWav(const QString &file)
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
            // Tag 1 is PCM, 3 is float and 0xFFFE is the extensible format. Samples must fill
            // whole bytes: 16 and 24 bits pass, 12 bits does not.
            format = (tag == 1 || tag == 3 || tag == 0xFFFE) && channels >= 1 && bits >= 8 && bits % 8 == 0;
            if (!format)
                return false;
            // Goes back to the start of the chunk body and skips it whole, with the pad byte that
            // follows an odd size. A body at 20 with size 17 leads to 20 + 17 + 1 = 38.
            if (!f.seek(f.pos() - fmt.size() + size + (size & 1)))
                return false;
        } else if (head.startsWith("data")) {
            // A body shorter than its header says would keep the loader waiting for ever.
            return format && size > 0 && f.pos() + qint64(size) <= f.size();
        } else if (!f.seek(f.pos() + size + (size & 1))) {
            return false;
        }
    }
    // No "data" chunk turned up among the first 64 chunks.
    return false;
}

bool AudioOutputAvailable()
{
    if (!g_audioOutput) {
        TAlertSoundOutput *out = soundServerRuns() ? output() : nullptr;
        g_audioOutput = out && out->HasOutputDevice();
        if (!*g_audioOutput)
            std::fprintf(stderr, "%s: no audio device: alert sounds are not played\n",
                         qPrintable(QCoreApplication::applicationName()));
    }
    return *g_audioOutput;
}

void AssumeAudioOutput(bool available) { g_audioOutput = available; }

void PlayAlertSound(const QString &file)
{
    StopAlertSound();
    const QFileInfo fi(file);
    if (file.isEmpty() || !fi.isFile() || !fi.isReadable() || !LooksLikeWav(file) || !AudioOutputAvailable())
        return;
    // Still tested for null, because AssumeAudioOutput(true) can answer the device question
    // without any output having been loaded.
    if (TAlertSoundOutput *out = output())
        out->Play(fi.absoluteFilePath());
}

void StopAlertSound()
{
    // Uses g_output directly rather than output(), so that stopping never loads the audio layer.
    if (g_output)
        g_output->Stop();
}

QString CurrentAlertSound() { return g_output ? g_output->CurrentFile() : QString(); }

void FinishAlertSound()
{
    if (g_output)
        g_output->Finish();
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
