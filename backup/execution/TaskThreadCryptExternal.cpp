/*
 * Encrypts one file by running a command-line program. The command template is expanded with the
 * paths and the password, its first command is launched in the host's temporary folder, and the
 * launch result becomes either true or a logged failure with the target removed.
 */
#include "backup/execution/TaskThreadCryptExternal.h"

#include "backup/execution/CommandTemplate.h"

#include <QFile>

TExternalEncryptor::TExternalEncryptor(TLauncherHost &host, const TCryptSettings &settings,
                                       const TExternalEncryptorCommands &commands)
    : TCustomEncryptor(host)
    , m_settings(settings)
    , m_commands(commands)
{
    SetPasswordForChild(settings.CryptPassword);
}

bool TExternalEncryptor::Encrypt(const QString &source, const QString &target)
{
    auto logError = [this](const QString &description, int code) {
        Host().Log(lkError, QStringLiteral("Encryption error! (Description: %1; System error "
                                           "code: %2).")
                                .arg(description)
                                .arg(code));
    };
    TTemplateInput input;
    input.Source = source;
    input.Target = target;
    input.TempFolder = Host().TempFolder();
    input.Password = m_settings.CryptPassword;
    const TExpandedCommands expanded = ExpandEncryptorTemplate(m_commands.Crypt, input);
    // Without this check takeFirst below could be called on an empty list. The code -1 shows that
    // no system error lies behind the message.
    if (expanded.Commands.isEmpty() || expanded.Commands.constFirst().isEmpty()) {
        logError(QStringLiteral("the encryptor \"%1\" has no command").arg(m_commands.Name), -1);
        return false;
    }
    // Set before the launch and read again after it, when a failed run is sorted into its message.
    MaxExitCode = expanded.MaxExitCode;
    SetStandardInput(expanded.StandardInput);
    QStringList args = expanded.Commands.constFirst();
    Host().Log(lkInfo,
               QStringLiteral("Command executed (%1)!").arg(CommandForLog(args, m_settings.CryptPassword)));
    const QString program = args.takeFirst();
    const TLaunchResult result = Launch(Host().TempFolder(), program, args, true);
    // Cleared after success and failure alike, so that this file's input is not left set for a
    // later launch.
    SetStandardInput({});
    if (result.Success)
        return true;
    // Never leave a partial encrypted file to be stored as if it were whole.
    QFile::remove(target);
    // With a limit of 1, exit code 2 gives the warning; a program still active, or a code within
    // the limit, gives the system error, and a system error of -1 logs nothing.
    if (result.ExitCode > MaxExitCode && result.ExitCode != TLaunchResult::kStillActive)
        Host().Log(lkWarning, AbnormalExitMessage(result.ExitCode));
    else if (result.SystemError != -1)
        logError(result.SystemErrorText, result.SystemError);
    return false;
}
