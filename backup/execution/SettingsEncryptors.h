#pragma once
// The program-wide list of external encryptor definitions, kept under the settings root's
// "External Encryptors" key. Global like the archiver list: read by workers, changed only on
// the GUI thread.

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TSafeRegistry;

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

class TExternalEncryptor
{
public:
    explicit TExternalEncryptor(const TExternalEncryptorCommands &commands = {},
                                bool modified = true)
        : Commands(commands), Modified(modified) {}
    TExternalEncryptorCommands Commands;
    bool Modified = true;
};

class TExternalEncryptors
{
public:
    TExternalEncryptors();

    int Count() const { return int(m_items.size()); }
    TExternalEncryptor &Item(int i) { return *m_items.at(size_t(i)); }
    const TExternalEncryptor &Item(int i) const { return *m_items.at(size_t(i)); }
    TExternalEncryptor &Add(const TExternalEncryptorCommands &commands);
    void Clear() { m_items.clear(); }

    TExternalEncryptor *Find(const QString &name) const;
    // Commands of the entry, else the first built-in encryptor.
    TExternalEncryptorCommands CommandsFor(const QString &name) const;
    QString ExtensionFor(const QString &name) const;
    bool Delete(const QString &name);
    void RestoreDefaults();

    void Load(TSafeRegistry &reg);
    bool Save(TSafeRegistry &reg);

private:
    std::vector<std::unique_ptr<TExternalEncryptor>> m_items;
};

TExternalEncryptors &ExternalEncryptors();

} // namespace settings
