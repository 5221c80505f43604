#pragma once
// Starting child programs for a task run: run-before/after programs, external archivers and
// encryption programs all go through TCustomExternalLauncher.
//
// A child never sees a shell. Its argument vector comes from TokenizeCommand (blanks separate,
// double quotes group and are removed), so nothing in a file name or a password can change what
// the command does. Standard output and standard error are read together and logged line by
// line while the program runs; standard input is empty unless the caller hands text to it.

#include "backup/execution/TaskEvents.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// What launchers, compressors and encryptors need from the run that owns them. The runner
// implements it; every call is made on the worker thread that runs the task.
class TLauncherHost
{
public:
    virtual ~TLauncherHost() = default;
    virtual void Log(TLogKind kind, const QString &text) = 0;
    // The run's stop request; long operations poll it and give up promptly.
    virtual bool Terminated() const = 0;
    // The run's private temporary folder, with a trailing "/": working folder of every child.
    virtual QString TempFolder() const = 0;
    // Status-bar progress: caption with an expected total (0 = unknown), then the part done.
    virtual void SetProgress(const QString &caption, uint64_t total) = 0;
    virtual void SetProgressDone(uint64_t done) = 0;
};

struct TLaunchResult
{
    bool Success = false;
    // Exit status of the program; 128 + signal number when a signal ended it; kStillActive when
    // the wait was given up while the program still ran; 0 when it never started.
    int64_t ExitCode = 0;
    // errno of a start failure, -1 when none applies; SystemErrorText is its description.
    int SystemError = -1;
    QString SystemErrorText;

    static constexpr int64_t kStillActive = 259;
};

// Splits command text into arguments: runs of blanks separate, a double-quoted stretch keeps
// its blanks and loses its quotes ("a b"c -> one argument a bc). Empty quotes give an empty
// argument. Nothing else is special: no escapes, variables, globs or redirections.
QStringList TokenizeCommand(const QString &command);
// The inverse for logs and messages: arguments joined by blanks, those with blanks or
// quotes (or empty ones) shown in double quotes.
QString JoinCommand(const QStringList &arguments);

// Fills a message with "%s" and "%d" markers from values, in order, in one pass (a value is
// never scanned for markers). "%%" gives "%".
QString FormatMessage(const QString &format, const QStringList &values);

// "Command executed, but abnormal exit code returned: %d." in the interface language.
QString AbnormalExitMessage(int64_t exitCode);

class TCustomExternalLauncher
{
public:
    // Environment variable through which compressors and encryptors hand the task's password
    // to their programs (never on the command line, where other users could read it).
    static constexpr const char *kPasswordVariable = "BRACKENHOLD_PASSWORD";

    explicit TCustomExternalLauncher(TLauncherHost &host);
    virtual ~TCustomExternalLauncher();
    TCustomExternalLauncher(const TCustomExternalLauncher &) = delete;
    TCustomExternalLauncher &operator=(const TCustomExternalLauncher &) = delete;

    TLauncherHost &Host() const { return m_host; }
    // Makes this object the owner of the host it was created with (for adapters made by a
    // factory); `host` must be that same object.
    void AdoptHost(std::unique_ptr<TLauncherHost> host) { m_ownedHost = std::move(host); }

    // Highest exit code that counts as success; 0 at creation, templates may raise it.
    int32_t MaxExitCode = 0;

    // Starts program (looked up in PATH when it holds no "/") with arguments in workFolder.
    // With wait: console lines are logged as `program: line` (lkConsole) as they arrive, and
    // the result follows the exit code. A stop request ends the wait at once with failure; the
    // program itself is left running. Without wait: success once the program has started.
    TLaunchResult Launch(const QString &workFolder, const QString &program, const QStringList &arguments,
                         bool wait);

protected:
    // Set in the child's environment as kPasswordVariable when not empty.
    void SetPasswordForChild(const QString &password) { m_childPassword = password; }
    // Written to the child's standard input (then closed) by the next launches; empty: none.
    void SetStandardInput(const QByteArray &text) { m_stdinText = text; }

private:
    std::unique_ptr<TLauncherHost> m_ownedHost;
    TLauncherHost &m_host;
    QString m_childPassword;
    QByteArray m_stdinText;
};
