/*
 * Loads shared libraries and looks up their functions at run time, turning each loader failure
 * into a readable message.
 */
#include "platform/LateLibrary.h"

#include <dlfcn.h>

namespace platform {

void *LateLibrary::open(const char *fileName, QString &error, int extraFlags)
{
    void *handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL | extraFlags);
    if (!handle) {
        // dlerror hands out its message once and may return null, so it is called a single time
        // and checked before conversion.
        const char *why = dlerror();
        error = QStringLiteral("%1 cannot be loaded: %2")
                    .arg(QLatin1String(fileName),
                         why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
    }
    return handle;
}

void *LateLibrary::symbol(void *handle, const char *fileName, const char *name, QString &error)
{
    void *found = dlsym(handle, name);
    if (!found)
        error = QStringLiteral("%1 lacks the function %2").arg(QLatin1String(fileName), QLatin1String(name));
    return found;
}

} // namespace platform
