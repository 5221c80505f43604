/*
 * Holds the command lines of the built-in encryptors and gives the generic tool list its access to
 * them through TEncryptorListTraits. Rows are filled by position, so the struct, the names and the
 * pointer array must keep one order. The order of the rows counts too, since the fallback is
 * whichever stands first.
 */
#include "backup/execution/SettingsEncryptors.h"

#include "backup/config/Constants.h"

namespace {

// Both programs take the password from outside the command line: OpenSSL from the
// environment, GnuPG from standard input (modifier I).
QList<TExternalEncryptorCommands> MakeBuiltIns()
{
    // Crypt and Decrypt of a row belong together: OpenSSL must get the same cipher and -pbkdf2 in
    // both, or it derives another key and cannot read the file. The salt needs no option when
    // decrypting, as it is stored in the encrypted file. For GnuPG, loopback mode lets the
    // passphrase come from descriptor 0 instead of a prompt.
    return {
        {QStringLiteral("AES-256 (OpenSSL)"),
         QStringLiteral("AES with a 256-bit key in CBC mode, the key derived from the password "
                        "with PBKDF2 and a random salt.  Decrypts with any OpenSSL installation."),
         QStringLiteral("openssl enc -aes-256-cbc -pbkdf2 -salt -in %%S -out %%D -pass "
                        "env:BRACKENHOLD_PASSWORD"),
         QStringLiteral("openssl enc -d -aes-256-cbc -pbkdf2 -in %%S -out %%D -pass "
                        "env:BRACKENHOLD_PASSWORD"),
         QStringLiteral("enc")},
        {QStringLiteral("AES-256 (GnuPG)"),
         QStringLiteral("OpenPGP symmetric encryption with AES and a 256-bit key, the key "
                        "derived from the password.  Decrypts with GnuPG on any system."),
         QStringLiteral("gpg --batch --yes --quiet --no-symkey-cache --pinentry-mode loopback "
                        "--symmetric --cipher-algo AES256 {--passphrase-fd=0%%PI} -o %%D -- %%S"),
         QStringLiteral("gpg --batch --yes --quiet --no-symkey-cache --pinentry-mode loopback "
                        "{--passphrase-fd=0%%PI} -o %%D -d -- %%S"),
         QStringLiteral("gpg")},
    };
}

} // namespace

const QList<const char *> &EncryptorCommandFieldNames()
{
    static const QList<const char *> names{"Name", "Description", "Crypt", "Decrypt", "Extension"};
    return names;
}

// The field must be from 0 to 4, counted as in EncryptorCommandFieldNames: 3 is "Decrypt" in both.
// The reference points into c.
QString &EncryptorCommandField(TExternalEncryptorCommands &c, int field)
{
    QString *fields[] = {&c.Name, &c.Description, &c.Crypt, &c.Decrypt, &c.Extension};
    return *fields[field];
}

const QList<TExternalEncryptorCommands> &BuiltInEncryptors()
{
    static const QList<TExternalEncryptorCommands> rows = MakeBuiltIns();
    return rows;
}

namespace settings {

const char *TEncryptorListTraits::Key() { return RegEncryptorsKey; }

TExternalEncryptors &ExternalEncryptors()
{
    static TExternalEncryptors list;
    return list;
}

} // namespace settings
