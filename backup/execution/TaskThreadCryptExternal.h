/*
 * Declares the encryptor that runs an external program; it keeps its own copies of the settings
 * and the commands, so the objects passed to the constructor may go away while it is in use.
 */
#pragma once
// A command-line encryption program run for a task.

#include "backup/execution/SettingsEncryptors.h"
#include "backup/execution/TaskThreadCrypt.h"

class TExternalEncryptor : public TCustomEncryptor
{
public:
    TExternalEncryptor(TLauncherHost &host, const TCryptSettings &settings,
                       const TExternalEncryptorCommands &commands);

    bool Encrypt(const QString &source, const QString &target) override;
    QString Extension() const override { return m_commands.Extension; }
    const TExternalEncryptorCommands &Commands() const { return m_commands; }

private:
    TCryptSettings m_settings;
    TExternalEncryptorCommands m_commands;
};
