/*
 * Ties the general module loader to the sound module's file and factory name.
 */
#include "backup/alerts/AlertSoundModule.h"

#include "backup/alerts/AlertSoundOutput.h"
#include "backup/alerts/ProgramModule.h"

QString AlertSoundModulePath() { return ProgramModulePath(QLatin1StringView("brackenhold-sound.so")); }

TAlertSoundOutput *LoadAlertSoundModule()
{
    using Factory = TAlertSoundOutput *(*)();
    // The cast is unchecked, so Factory must match the exported function's signature.
    const auto create = reinterpret_cast<Factory>(
        LoadProgramModule(QLatin1StringView("brackenhold-sound.so"), BH_ALERT_SOUND_FACTORY, "sound"));
    return create ? create() : nullptr;
}
