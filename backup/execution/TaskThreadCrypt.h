#pragma once
// Encryptors used by a task run (external encryption programs).

#include "backup/execution/TaskCustomLauncher.h"

#include <QString>

#include <memory>

struct TCryptSettings
{
    QString CryptType;
    QString CryptPassword;
};

class TCustomEncryptor : public TCustomExternalLauncher
{
public:
    using TCustomExternalLauncher::TCustomExternalLauncher;

    // Writes the encrypted form of source to target. Errors are logged; false: no target.
    virtual bool Encrypt(const QString &source, const QString &target) = 0;
    // Extension (without dot) given to encrypted files.
    virtual QString Extension() const = 0;
};

// The encryptor named by CryptType in the global definition list; an unknown name falls back
// to the first definition.
std::unique_ptr<TCustomEncryptor> CreateEncryptor(TLauncherHost &host, const TCryptSettings &settings);
