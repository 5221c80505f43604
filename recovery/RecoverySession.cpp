/*
 * Loads settings and formats from the store at the start and saves them at the end, using the
 * built-in formats when the store is not open.
 */
#include "recovery/RecoverySession.h"

#include "recovery/UndelLib.h"

#include "platform/Paths.h"

TRecoverySession::TRecoverySession(const QString &registryPath)
    : Store(registryPath)
{
}

bool TRecoverySession::Start(bool initializeEngine)
{
    platform::setProgramName(QStringLiteral("thimbleshorepro"));
    const bool open = Store.isOpen();
    if (open) {
        Settings.Load(Store);
        Formats.Load(Store);
    } else {
        Formats.AddBuiltIns(true);
    }
    if (initializeEngine)
        undellib::Initialize();
    return open;
}

bool TRecoverySession::Finish()
{
    if (!Store.isOpen())
        return false;
    // Saved first and remembered, so a failure here does not keep the settings from being saved.
    const bool formats = Formats.Save(Store);
    return Settings.Save(Store) && formats;
}
