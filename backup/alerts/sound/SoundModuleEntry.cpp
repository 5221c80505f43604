// The sound module's one exported function (see AlertSoundModule.h).
#include "backup/alerts/sound/AlertSoundPlayer.h"

extern "C" Q_DECL_EXPORT TAlertSoundOutput *CreateAlertSoundOutput() { return new TAlertSoundPlayer; }
