#include "backup/execution/SettingsEncryptors.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"

#include <QSet>

namespace {

// Both programs take the password from outside the command line: OpenSSL from the
// environment, GnuPG from standard input (modifier I).
QList<TExternalEncryptorCommands> MakeBuiltIns()
{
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
    static const QList<const char *> names{"Name", "Description", "Crypt", "Decrypt",
                                           "Extension"};
    return names;
}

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

TExternalEncryptors::TExternalEncryptors()
{
    RestoreDefaults();
}

TExternalEncryptor &TExternalEncryptors::Add(const TExternalEncryptorCommands &commands)
{
    m_items.push_back(std::make_unique<TExternalEncryptor>(commands, true));
    return *m_items.back();
}

TExternalEncryptor *TExternalEncryptors::Find(const QString &name) const
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if ((*it)->Commands.Name == name)
            return it->get();
    }
    return nullptr;
}

TExternalEncryptorCommands TExternalEncryptors::CommandsFor(const QString &name) const
{
    if (const TExternalEncryptor *e = Find(name))
        return e->Commands;
    return BuiltInEncryptors().constFirst();
}

QString TExternalEncryptors::ExtensionFor(const QString &name) const
{
    return CommandsFor(name).Extension;
}

bool TExternalEncryptors::Delete(const QString &name)
{
    TExternalEncryptor *e = Find(name);
    for (auto it = m_items.begin(); e && it != m_items.end(); ++it) {
        if (it->get() == e) {
            m_items.erase(it);
            return true;
        }
    }
    return false;
}

void TExternalEncryptors::RestoreDefaults()
{
    m_items.clear();
    for (const TExternalEncryptorCommands &row : BuiltInEncryptors())
        Add(row);
}

void TExternalEncryptors::Load(TSafeRegistry &reg)
{
    if (!reg.KeyExists(QLatin1String(RegEncryptorsKey))) {
        RestoreDefaults();
        return;
    }
    m_items.clear();
    if (!reg.OpenKeyReadOnly(QLatin1String(RegEncryptorsKey)))
        return;
    const QStringList names = reg.GetKeyNames();
    reg.CloseKey();
    const QList<const char *> &fields = EncryptorCommandFieldNames();
    for (const QString &key : names) {
        if (!reg.OpenKeyReadOnly(QLatin1String(RegEncryptorsKey) + u'\\' + key))
            continue;
        TExternalEncryptorCommands c;
        c.Name = key;
        for (int f = 0; f < fields.size(); ++f) {
            QString &value = EncryptorCommandField(c, f);
            value = reg.ReadString(QLatin1String(fields[f]), value);
        }
        reg.CloseKey();
        m_items.push_back(std::make_unique<TExternalEncryptor>(c, false));
    }
}

bool TExternalEncryptors::Save(TSafeRegistry &reg)
{
    const QString root = QLatin1String(RegEncryptorsKey);
    bool ok = reg.OpenKey(root, true);
    reg.CloseKey();
    const QList<const char *> &fields = EncryptorCommandFieldNames();
    QSet<QString> kept;
    for (auto &item : m_items) {
        const QString &name = item->Commands.Name;
        if (name.isEmpty() || name.contains(u'\\')) {
            ok = false;
            continue;
        }
        kept.insert(name.toLower());
        // Every row is written: the settings' save compares what it would write with what was
        // loaded, and writes only what differs.
        if (!reg.OpenKey(root + u'\\' + name, true)) {
            ok = false;
            continue;
        }
        bool written = true;
        for (int f = 0; f < fields.size(); ++f)
            written = reg.PlainWriteString(QLatin1String(fields[f]),
                                           EncryptorCommandField(item->Commands, f))
                      && written;
        reg.CloseKey();
        if (written)
            item->Modified = false;
        ok = ok && written;
    }
    if (reg.OpenKey(root, false)) {
        const QStringList present = reg.GetKeyNames();
        for (const QString &key : present) {
            if (!kept.contains(key.toLower()))
                reg.DeleteKey(key);
        }
        reg.CloseKey();
    }
    return ok;
}

TExternalEncryptors &ExternalEncryptors()
{
    static TExternalEncryptors list;
    return list;
}

} // namespace settings
