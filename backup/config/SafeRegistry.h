#pragma once
// The registry object through which tasks, groups, archiver definitions and program-wide
// settings are read and written. Reads take a default and never fail; writes never raise
// (WriteBinaryData reports success). The Plain* writes report their errors to the caller:
// the program-wide settings are saved with them.
//
// Each user creates its own object; objects are not shared between threads.

#include "platform/RegistryStore.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TSafeRegistry
{
public:
    // Uses `store` when given (not owned), else this thread's connection to the default store.
    explicit TSafeRegistry(platform::RegistryStore *store = nullptr);
    ~TSafeRegistry();

    platform::RegistryStore &Store();

    // Keys: paths relative to HKEY_CURRENT_USER with "\" separators. A path that starts
    // with "\" is absolute; otherwise it is relative to the open key (as on Windows).
    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    bool HasOpenKey() const;
    QString CurrentPath() const;

    bool KeyExists(const QString &key);
    bool CreateKey(const QString &key);
    bool DeleteKey(const QString &key);
    bool ValueExists(const QString &name);
    bool DeleteValue(const QString &name);
    QStringList GetKeyNames();
    QStringList GetValueNames();

    bool ReadBool(const QString &name, bool def);
    int32_t ReadInteger(const QString &name, int32_t def);
    QString ReadString(const QString &name, const QString &def);
    double ReadDateTime(const QString &name, double def);
    double ReadDate(const QString &name, double def);
    double ReadTime(const QString &name, double def);
    // Returns the bytes read; 0 (buffer unchanged) when the value is missing, not binary or
    // longer than bufSize.
    int ReadBinaryData(const QString &name, void *buffer, int bufSize);

    void WriteBool(const QString &name, bool value);
    void WriteInteger(const QString &name, int32_t value);
    void WriteString(const QString &name, const QString &value);
    void WriteDateTime(const QString &name, double value);
    void WriteDate(const QString &name, double value);
    void WriteTime(const QString &name, double value);
    bool WriteBinaryData(const QString &name, const void *buffer, int size);

    // Protected passwords: written encrypted for this user, read back in the clear. A plain
    // stored value reads as itself; one that cannot be decrypted reads as empty text.
    QString ReadPassword(const QString &name, const QString &def);
    void WritePassword(const QString &name, const QString &value);
    // The same, reporting failure (no usable key) to the caller.
    bool PlainWritePassword(const QString &name, const QString &value);

    // For a scratch store in memory that a save is rehearsed in (see TStoredTree): passwords
    // are written as ClearSecretType values, so that two rehearsals of the same settings give
    // the same bytes. Never set on a store that reaches a disk.
    static constexpr uint32_t ClearSecretType = 0x5EC0;
    void KeepSecretsInTheClear(bool on) { m_clearSecrets = on; }

    // Writes whose failures reach the caller (false, with ErrorString()).
    bool PlainWriteBool(const QString &name, bool value);
    bool PlainWriteInteger(const QString &name, int32_t value);
    bool PlainWriteString(const QString &name, const QString &value);
    bool PlainWriteDateTime(const QString &name, double value);
    bool PlainWriteBinaryData(const QString &name, const void *buffer, int size);
    QString ErrorString() const;

private:
    platform::RegistryStore *m_store;
    QString m_path;
    bool m_open = false;
    bool m_clearSecrets = false;
    QString m_error;
};
