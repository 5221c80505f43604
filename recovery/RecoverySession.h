#pragma once
// What the recovery program holds for a whole run: its settings store, settings and formats
// database. Start reads them (before any window) and initializes the engine; Finish writes
// them back at a normal exit. A headless run starts a session and never finishes it, so its
// command-line choices are not kept.

#include "recovery/FileFormats.h"
#include "recovery/RecoverySettings.h"

#include "platform/RegistryStore.h"

class TRecoverySession
{
public:
    explicit TRecoverySession(const QString &registryPath = platform::RegistryStore::defaultPath());

    platform::RegistryStore Store;
    TRecoverySettings Settings;
    TDataStorage Formats;

    // False when the store cannot be opened (the run then goes on with defaults).
    bool Start(bool initializeEngine = true);
    // Saves the formats (when modified) and every setting; false when the store refused a write.
    bool Finish();
};
