#pragma once
// A trial run of one archiver or encryptor definition: the definition is run as a task run
// would run it, on a small sample file in a temporary folder, on a worker thread. The lines
// the run logs (commands, console output, errors) and the outcome reach the GUI thread
// through synchronous calls; the window stays responsive meanwhile.
//
// Make one with new, connect, Start. It deletes itself when its worker has ended; Abandon
// asks the run to stop and cuts the signals (for a window that closes early).

#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/SettingsEncryptors.h"
#include "backup/execution/TaskEvents.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

class TDefinitionTrial : public QObject
{
    Q_OBJECT
public:
    explicit TDefinitionTrial(const TExternalCompressorCommands &compressor);
    explicit TDefinitionTrial(const TExternalEncryptorCommands &encryptor);
    ~TDefinitionTrial() override;

    void Start();
    bool IsRunning() const;
    void Abandon();

signals:
    void lineLogged(TLogKind kind, const QString &text);
    // `ok`: every command succeeded and made its file; `summary` says what came out.
    void finished(bool ok, const QString &summary);

private:
    struct TOutcome
    {
        bool ok = false;
        QString summary;
    };
    TOutcome RunCompressor(const QString &folder);
    TOutcome RunEncryptor(const QString &folder);
    void Report(TLogKind kind, const QString &text);

    bool m_isCompressor;
    TExternalCompressorCommands m_compressor;
    TExternalEncryptorCommands m_encryptor;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_abandoned{false};
};
