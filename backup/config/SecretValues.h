#pragma once
// Which stored values are passwords, and their protected form for the store. Every password
// the programs write (a task's authentication, archive, encryption, protection and FTP
// passwords, the program's own password and the mail server's) is kept protected; values
// that arrive from elsewhere (a settings script) are protected before they are stored.

#include "platform/RegistryStore.h"

#include <QString>

class TSecretValues
{
public:
    // Whether the value `name` of the key `key` (a store path, "\" between names, leading "\"
    // allowed) is a password of the program's branch.
    static bool IsSecret(const QString &key, const QString &name);
    // Turns a clear password into its protected form for the store at `storePath`. Values that
    // are no password, are empty or are protected already stay as they are. False (with the
    // reason in `error`) when the password cannot be protected: it must then not be stored.
    static bool Protect(const QString &storePath, const QString &key, platform::RegValue &value,
                        QString *error);
};
