/*
 * Selects the compressor for a run and connects the global archiver and encryptor lists to the
 * task records and the program settings. The installed callbacks fetch the lists each time they
 * are called, so an extension lookup uses the definitions as they stand then. A compressor instead
 * gets its commands once, when it is created.
 */
#include "backup/execution/TaskThreadCompress.h"

#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"

#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/SettingsEncryptors.h"
#include "backup/execution/TaskThreadCompressExternal.h"
#include "backup/execution/TaskThreadCompressZip.h"
#include "backup/tasks/Task.h"

std::unique_ptr<TCustomCompressor> CreateCompressor(TLauncherHost &host, const TCompressSettings &settings)
{
    if (settings.CompressType == QLatin1String("BUILTIN"))
        return std::make_unique<TZipCompressor>(host, settings);
    return std::make_unique<TExternalCompressor>(
        host, settings, settings::ExternalCompressors().CommandsFor(settings.CompressType));
}

void InstallArchiverExtensions()
{
    TTask::ArchiverExtension = [](const QString &name, bool encryptor) {
        return encryptor ? settings::ExternalEncryptors().ExtensionFor(name)
                         : settings::ExternalCompressors().ExtensionFor(name);
    };
    // The program-wide settings load and save the archiver and encryptor lists with them.
    SetExternalListsHooks({[](TSafeRegistry &reg) {
                               settings::ExternalCompressors().Load(reg);
                               settings::ExternalEncryptors().Load(reg);
                           },
                           [](TSafeRegistry &reg, QString *error) {
                               // The encryptor list is saved only after the compressor list
                               // succeeded. On a failure of the first, no later save runs before
                               // the error text is read from reg.
                               const bool ok = settings::ExternalCompressors().Save(reg)
                                               && settings::ExternalEncryptors().Save(reg);
                               if (!ok && error)
                                   *error = reg.ErrorString();
                               return ok;
                           }});
}
