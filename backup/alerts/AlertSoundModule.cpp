/*
 * Finds the sound module relative to the program's own folder, loads it and calls its exported
 * factory, so a program in /opt/x/bin looks in /opt/x/lib/brackenhold.
 */
#include "backup/alerts/AlertSoundModule.h"

#include "backup/alerts/AlertSoundOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>

QString AlertSoundModulePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QLatin1String("/../lib/brackenhold/brackenhold-sound.so"));
}

TAlertSoundOutput *LoadAlertSoundModule()
{
    // Never unloaded: the output it makes lives as long as the process.
    QLibrary module(AlertSoundModulePath());
    using Factory = TAlertSoundOutput *(*)();
    if (module.load()) {
        // A library that loads but lacks the factory symbol gives null here and ends in the same
        // message as one that fails to load.
        if (auto create = reinterpret_cast<Factory>(module.resolve(BH_ALERT_SOUND_FACTORY)))
            return create();
    }
    std::fprintf(stderr, "%s: the sound module cannot be loaded: %s\n",
                 qPrintable(QCoreApplication::applicationName()), qPrintable(module.errorString()));
    return nullptr;
}
