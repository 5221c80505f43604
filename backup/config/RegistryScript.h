#pragma once
// Settings scripts: the REGEDIT4 text form of a registry branch.
//
// The writer produces REGEDIT4 with CR LF line ends: the header line, then for the branch key
// and each sub-key (depth first, in enumeration order) an empty line, the key line and one
// line per value. The reader takes REGEDIT4 and "Windows Registry Editor Version 5.00"
// scripts, in UTF-8 or in UTF-16LE with its byte order mark, and is all-or-nothing: a script
// with any error changes nothing, and the error names the line and the problem.

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One change a script asks for, in script order.
struct TRegistryScriptOp
{
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    QString key;              // below HKEY_CURRENT_USER, "\" between names, no leading "\"
    platform::RegValue value; // the value name (SetValue, DeleteValue), type and data (SetValue)
    int line = 0;             // script line the change comes from (from 1)
};

// Reads a whole script. On error returns false with "line N: problem" in `error`; `ops` is
// then left empty.
bool ParseRegistryScript(const QByteArray &content, QList<TRegistryScriptOp> *ops, QString *error);

// The value line of a REGEDIT4 script without its final line end (a long byte list carries
// inner ",\" CR LF breaks). Returns false when the value cannot be written in a script
// (a name holding a line break).
bool FormatRegistryValueLine(const platform::RegValue &value, QByteArray *line);

// The script of the branch `keyPath` (without a leading separator; a trailing one is ignored)
// below the root named `rootName` ("HKEY_CURRENT_USER"). Fails when the key does not exist
// or holds a name a script cannot carry.
bool ExportRegistryScript(platform::RegistryStore &store, const QString &rootName, const QString &keyPath,
                          QByteArray *script, QString *error);
// Writes that script to `fileName`, replacing the file atomically.
bool ExportRegistryBranch(platform::RegistryStore &store, const QString &rootName, const QString &keyPath,
                          const QString &fileName, QString *error = nullptr);

// Applies parsed changes in one transaction of `store`: on any error nothing changes.
bool ImportRegistryOps(platform::RegistryStore &store, const QList<TRegistryScriptOp> &ops, QString *error);
// Applies a script in one transaction of `store`: on any error nothing changes.
bool ImportRegistryScript(platform::RegistryStore &store, const QByteArray &content, QString *error);
bool ImportRegistryFile(platform::RegistryStore &store, const QString &fileName, QString *error);
// The content of a script file; false with the reason (naming the file) when it cannot be read.
bool ReadRegistryScriptFile(const QString &fileName, QByteArray *content, QString *error);
