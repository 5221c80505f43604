/*
 * Turns the task's encryption settings into a ready encryptor: the type name selects the external
 * program's commands, and the caller owns the result.
 */
#include "backup/execution/TaskThreadCrypt.h"

#include "backup/execution/SettingsEncryptors.h"
#include "backup/execution/TaskThreadCryptExternal.h"

std::unique_ptr<TCustomEncryptor> CreateEncryptor(TLauncherHost &host, const TCryptSettings &settings)
{
    return std::make_unique<TExternalEncryptor>(
        host, settings, settings::ExternalEncryptors().CommandsFor(settings.CryptType));
}
