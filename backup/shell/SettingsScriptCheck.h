#pragma once
// Checks a settings script against what the programs store: value names they never read,
// values of the wrong kind, and values they read back as something else (a word that names no
// choice, a number out of range). Each finding names its script line.

#include "backup/config/RegistryScript.h"

#include <QStringList>

QStringList CheckSettingsScript(const QList<TRegistryScriptOp> &ops);
