#include "backup/execution/TaskThreadCompress.h"

#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/TaskThreadCompressExternal.h"
#include "backup/execution/TaskThreadCompressZip.h"

std::unique_ptr<TCustomCompressor> CreateCompressor(TLauncherHost &host,
                                                    const TCompressSettings &settings)
{
    if (settings.CompressType == QLatin1String("BUILTIN"))
        return std::make_unique<TZipCompressor>(host, settings);
    return std::make_unique<TExternalCompressor>(
        host, settings, settings::ExternalCompressors().CommandsFor(settings.CompressType));
}
