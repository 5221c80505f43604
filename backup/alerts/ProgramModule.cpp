/*
 * Locates a module relative to the running program's folder, loads it and looks up its factory by
 * name.
 */
#include "backup/alerts/ProgramModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>

QString ProgramModulePath(QLatin1StringView fileName)
{
    // cleanPath folds the "..": a program in /opt/x/bin gets /opt/x/lib/brackenhold/.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1String("/../lib/brackenhold/")
                           + fileName);
}

QFunctionPointer LoadProgramModule(QLatin1StringView fileName, const char *factory, const char *what)
{
    // Destroying a QLibrary does not unload the library, so the returned pointer stays valid.
    QLibrary module(ProgramModulePath(fileName));
    if (module.load()) {
        if (QFunctionPointer create = module.resolve(factory))
            return create;
    }
    std::fprintf(stderr, "%s: the %s module cannot be loaded: %s\n",
                 qPrintable(QCoreApplication::applicationName()), what, qPrintable(module.errorString()));
    return nullptr;
}
