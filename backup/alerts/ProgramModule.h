#pragma once
// The programs' modules: libraries in <program folder>/../lib/brackenhold/ that keep what they
// pull in (the audio layer, Qt D-Bus) out of every start, each exporting one C factory.

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

// The file of module `fileName` for the running program.
QString ProgramModulePath(QLatin1StringView fileName);

// Loads module `fileName` and resolves its `factory`; nullptr, after one line on standard
// error naming the `what` module, when either fails. A module is never unloaded: what its
// factory makes lives as long as the process.
QFunctionPointer LoadProgramModule(QLatin1StringView fileName, const char *factory, const char *what);
