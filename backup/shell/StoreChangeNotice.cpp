/*
 * Looks for a running instance by the default store's path and, if there is one, sends it a reload
 * request.
 */
#include "backup/shell/StoreChangeNotice.h"

#include "platform/RegistryStore.h"
#include "platform/SingleInstance.h"

bool NotifyRunningInstanceOfStoreChange(QString *error)
{
    platform::SingleInstance instance(platform::RegistryStore::defaultPath());
    if (!instance.instanceRunning())
        return true;
    if (instance.sendReload())
        return true;
    if (error)
        *error = instance.errorString();
    return false;
}
