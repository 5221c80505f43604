/*
 * Runs a definition on generated sample files and judges it by the files it leaves. Start creates
 * a worker thread, which makes a temporary folder and calls RunCompressor or RunEncryptor; these
 * drive the same launcher classes through a TTrialHost and return a TOutcome. Log lines and the
 * outcome are handed to the main thread before a signal is emitted. Two atomic flags link the
 * threads: m_stop is what the launcher sees as termination, m_abandoned silences the signals.
 */
#include "backup/shell/tools/DefinitionTrial.h"

#include "backup/execution/MainThreadInvoker.h"
#include "backup/execution/TaskCustomLauncher.h"
#include "backup/execution/TaskThreadCompressExternal.h"
#include "backup/execution/TaskThreadCryptExternal.h"
#include "backup/shell/tools/CommandPreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The run's side of the launcher: log lines go to the trial, progress nowhere.
class TTrialHost : public TLauncherHost
{
public:
    // Keeps a reference to the stop flag, not a copy, so that a later Abandon is seen during the
    // run. The flag's owner must outlive the host.
    TTrialHost(QString folder, std::function<void(TLogKind, const QString &)> log,
               const std::atomic<bool> &stop)
        : m_folder(std::move(folder))
        , m_log(std::move(log))
        , m_stop(stop)
    {
    }
    void Log(TLogKind kind, const QString &text) override { m_log(kind, text); }
    bool Terminated() const override { return m_stop; }
    QString TempFolder() const override { return m_folder; }
    void SetProgress(const QString &, uint64_t) override {}
    void SetProgressDone(uint64_t) override {}

private:
    QString m_folder;
    std::function<void(TLogKind, const QString &)> m_log;
    const std::atomic<bool> &m_stop;
};

// Writes numbered lines of 27 bytes and up: 400 lines make 11492 bytes, 40 lines make 1111. False
// when the file cannot be opened or a write has reported an error.
bool writeSample(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 1; i <= lines; ++i)
        f.write(QByteArrayLiteral("Line ") + QByteArray::number(i)
                + QByteArrayLiteral(" of the sample file.\n"));
    return f.error() == QFileDevice::NoError;
}

// Gives a text such as "sample.txt.zip (812 bytes)", or an empty one if there is no such file.
// Callers use the empty text as the test for a missing result; a file of zero bytes counts as
// made.
QString madeFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? QStringLiteral("%1 (%2 bytes)").arg(info.fileName()).arg(info.size()) : QString();
}

} // namespace

TDefinitionTrial::TDefinitionTrial(const TExternalCompressorCommands &compressor)
    : m_isCompressor(true)
    , m_compressor(compressor)
{
}

TDefinitionTrial::TDefinitionTrial(const TExternalEncryptorCommands &encryptor)
    : m_isCompressor(false)
    , m_encryptor(encryptor)
{
}

TDefinitionTrial::~TDefinitionTrial() = default;

void TDefinitionTrial::Start()
{
    m_thread = QThread::create([this] {
        // The folder is deleted with this object when the worker function ends. That is after the
        // finished signal has been handled, so the summary carries names and sizes rather than
        // files to open.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/brackenhold-trial-XXXXXX"));
        TOutcome outcome;
        if (!dir.isValid())
            outcome.summary = QStringLiteral("No temporary folder could be made: %1").arg(dir.errorString());
        else
            outcome = m_isCompressor ? RunCompressor(dir.path() + QLatin1Char('/'))
                                     : RunEncryptor(dir.path() + QLatin1Char('/'));
        // The outcome is copied into the call. The flag is tested on the main thread, just before
        // the signal, so an Abandon that came in between still counts.
        RunOnMainThread([this, outcome] {
            if (!m_abandoned)
                emit finished(outcome.ok, outcome.summary);
        });
    });
    // The thread belongs to the trial and is deleted with it. That is why the trial may only go
    // after QThread::finished, never while the worker still uses its members.
    m_thread->setParent(this);
    // The trial goes once its worker has ended, whoever still listens.
    connect(m_thread, &QThread::finished, this, &QObject::deleteLater);
    m_thread->start();
}

bool TDefinitionTrial::IsRunning() const { return m_thread && m_thread->isRunning(); }

// Sets the flags first, then cuts the listeners. The connection from the thread to deleteLater
// stays, so a started trial still cleans itself up when the worker ends. A trial that was never
// started has no thread to do this and is scheduled for deletion here.
void TDefinitionTrial::Abandon()
{
    m_abandoned = true;
    m_stop = true;
    disconnect(this, &TDefinitionTrial::lineLogged, nullptr, nullptr);
    disconnect(this, &TDefinitionTrial::finished, nullptr, nullptr);
    if (!m_thread)
        deleteLater();
}

// Called on the worker thread. The kind and text are copied into the call, and the signal is
// emitted on the main thread, where widgets may be touched.
void TDefinitionTrial::Report(TLogKind kind, const QString &text)
{
    RunOnMainThread([this, kind, text] {
        if (!m_abandoned)
            emit lineLogged(kind, text);
    });
}

// Tries both ways tasks use an archiver, first one archive per file, then one archive for a list
// of two files. The first failure ends the trial with its reason. Success needs both no error from
// the launcher and an archive on disk.
TDefinitionTrial::TOutcome TDefinitionTrial::RunCompressor(const QString &folder)
{
    const QString source = folder + QStringLiteral("source/");
    const QString out = folder + QStringLiteral("out/");
    const QString work = folder + QStringLiteral("work/");
    // Separate folders keep the archives and the launcher's temporary files out of the folder
    // being packed.
    for (const QString &f : {source, out, work})
        QDir().mkpath(f);
    const QString sample = source + TCommandPreview::SampleFileName();
    const QString second = source + QStringLiteral("second.txt");
    if (!writeSample(sample, 400) || !writeSample(second, 40))
        return {false, QStringLiteral("The sample files could not be written in %1.").arg(source)};
    TTrialHost host(
        work, [this](TLogKind k, const QString &t) { Report(k, t); }, m_stop);
    TCompressSettings settings;
    settings.CompressType = m_compressor.Name;
    settings.CompressLevel = 5;
    QStringList made;
    // An empty extension is replaced by "arc", giving "sample.txt.arc" and "all.arc".
    const QString ext =
        m_compressor.ArchiveExtension.isEmpty() ? QStringLiteral("arc") : m_compressor.ArchiveExtension;

    Report(lkInfo, QStringLiteral("One archive per file (\"AddFiles\"):"));
    const QString single = out + TCommandPreview::SampleFileName() + QLatin1Char('.') + ext;
    TExternalCompressor perFile(host, settings, m_compressor);
    if (!perFile.CompressFile(sample, single))
        return {false, QStringLiteral("The archiver failed on one file; see the output above.")};
    if (madeFile(single).isEmpty())
        return {false,
                QStringLiteral("The archiver ended without error but made no archive %1.").arg(single)};
    made << madeFile(single);
    // Checked between the two halves so that an abandoned trial does not start the archiver a
    // second time.
    if (m_stop)
        return {false, QStringLiteral("Stopped.")};

    const QString tmpl = m_compressor.AddFilesAndFolders;
    // A template with %%F but no %%L takes a single file per call, so the list test is skipped and
    // the trial can still pass. A template with %%L, or with neither placeholder, is run on the
    // list.
    if (!tmpl.contains(QLatin1String("%%L")) && tmpl.contains(QLatin1String("%%F"))) {
        Report(lkInfo,
               QStringLiteral("One archive of all files (\"AddFilesAndFolders\"): this archiver holds one "
                              "file per archive, so tasks use it with one archive per file."));
    } else {
        Report(lkInfo, QStringLiteral("One archive of all files (\"AddFilesAndFolders\"):"));
        const QString all = out + QStringLiteral("all.") + ext;
        TExternalCompressor list(host, settings, m_compressor);
        if (!list.CompressList({sample, second}, all))
            return {false, QStringLiteral("The archiver failed on a list of files; see the output above.")};
        if (madeFile(all).isEmpty())
            return {false,
                    QStringLiteral("The archiver ended without error but made no archive %1.").arg(all)};
        made << madeFile(all);
    }
    return {true, QStringLiteral("Test passed: made %1.").arg(made.join(QStringLiteral(", ")))};
}

// Encrypts one sample file into "sample.txt" plus the extension, "enc" if the definition has none.
// The fixed sample password is the one the preview shows, so it may appear in the log.
TDefinitionTrial::TOutcome TDefinitionTrial::RunEncryptor(const QString &folder)
{
    const QString sample = folder + TCommandPreview::SampleFileName();
    if (!writeSample(sample, 400))
        return {false, QStringLiteral("The sample file could not be written in %1.").arg(folder)};
    TTrialHost host(
        folder, [this](TLogKind k, const QString &t) { Report(k, t); }, m_stop);
    TCryptSettings settings;
    settings.CryptType = m_encryptor.Name;
    settings.CryptPassword = TCommandPreview::SamplePassword();
    const QString target =
        sample + QLatin1Char('.')
        + (m_encryptor.Extension.isEmpty() ? QStringLiteral("enc") : m_encryptor.Extension);
    Report(
        lkInfo,
        QStringLiteral("Encrypting the sample file with the password \"%1\":").arg(settings.CryptPassword));
    TExternalEncryptor encryptor(host, settings, m_encryptor);
    if (!encryptor.Encrypt(sample, target))
        return {false, QStringLiteral("The encryptor failed; see the output above.")};
    // A program can end without error and still write nothing, so the file itself is checked as
    // well.
    if (madeFile(target).isEmpty())
        return {false, QStringLiteral("The encryptor ended without error but made no file %1.").arg(target)};
    return {true, QStringLiteral("Test passed: made %1.").arg(madeFile(target))};
}
