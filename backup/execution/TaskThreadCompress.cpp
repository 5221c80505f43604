#include "backup/execution/TaskThreadCompress.h"

#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/TaskThreadCompressExternal.h"
#include "backup/execution/TaskThreadCompressZip.h"
#include "backup/execution/SettingsEncryptors.h"
#include "backup/tasks/Task.h"

std::unique_ptr<TCustomCompressor> CreateCompressor(TLauncherHost &host,
                                                    const TCompressSettings &settings)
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
}

// The runner refers to CreateCompressor, so linking it links this and installs the look-up.
static const bool g_extensionsInstalled = [] {
    InstallArchiverExtensions();
    return true;
}();
