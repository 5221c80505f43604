#pragma once
// The program-wide list of external encryptor definitions, kept under the settings root's
// "External Encryptors" key (see ExternalToolList.h).

#include "backup/execution/ExternalToolList.h"

#include <QList>
#include <QString>

struct TExternalEncryptorCommands
{
    QString Name;
    QString Description;
    QString Crypt;
    QString Decrypt;
    QString Extension;

    bool operator==(const TExternalEncryptorCommands &) const = default;
};

const QList<const char *> &EncryptorCommandFieldNames();
QString &EncryptorCommandField(TExternalEncryptorCommands &c, int field);

// The encryptors this program knows on this platform; the first is the fallback.
const QList<TExternalEncryptorCommands> &BuiltInEncryptors();

namespace settings {

// The encryptor list: an unknown name gets the first built-in encryptor.
struct TEncryptorListTraits
{
    using Commands = TExternalEncryptorCommands;
    static const char *Key();
    static const QList<const char *> &FieldNames() { return EncryptorCommandFieldNames(); }
    static QString &Field(Commands &c, int field) { return EncryptorCommandField(c, field); }
    static const QList<Commands> &BuiltIns() { return BuiltInEncryptors(); }
    static bool Findable(const QString &) { return true; }
    static Commands Fallback() { return BuiltInEncryptors().constFirst(); }
    static QString Extension(const Commands &c) { return c.Extension; }
};

// One encryptor row of the settings (the run-time encryptor object is ::TExternalEncryptor).
using TEncryptorDefinition = TExternalDefinition<TExternalEncryptorCommands>;
using TExternalEncryptors = TExternalToolList<TEncryptorListTraits>;

TExternalEncryptors &ExternalEncryptors();

} // namespace settings
