/*
 * Decides by name and key whether a stored value is a password, and encrypts such a value in
 * place. Protect filters out what needs no work, asks IsSecret, and only then calls
 * PasswordProtection with the store's path.
 */
#include "backup/config/SecretValues.h"

#include "backup/config/Constants.h"
#include "platform/PasswordProtection.h"

#include <QStringList>

namespace {

// The password value names the task and settings records write.
const QStringList &SecretNames()
{
    // Matching is by exact name apart from case, so a new password value has to be added here or
    // Protect leaves it in the clear.
    static const QStringList names = {
        QStringLiteral("AuthPassword"),
        QStringLiteral("CompressPassword"),
        QStringLiteral("CryptPassword"),
        QStringLiteral("DestFTP_Password"),
        QStringLiteral("DestFTP_ProxyAuthPassword"),
        QStringLiteral("Password"),
        QStringLiteral("SmtpServerAuthPassword"),
        QStringLiteral("EmailSmtpServerAuthPassword"),
    };
    return names;
}

bool UnderBranch(const QString &key)
{
    const QString norm = platform::RegistryStore::normalizeKey(key);
    const QLatin1String branch(RegBranchPath);
    // The character after the prefix must be a separator: with a branch "A\B", the key "A\B\C" is
    // inside but "A\Bx" is not. The size test keeps the index in range.
    return norm.compare(branch, Qt::CaseInsensitive) == 0
           || (norm.size() > branch.size() && norm.startsWith(branch, Qt::CaseInsensitive)
               && norm[branch.size()] == QLatin1Char('\\'));
}

} // namespace

bool TSecretValues::IsSecret(const QString &key, const QString &name)
{
    return SecretNames().contains(name, Qt::CaseInsensitive) && UnderBranch(key);
}

bool TSecretValues::Protect(const QString &storePath, const QString &key, platform::RegValue &value,
                            QString *error)
{
    if (value.type != platform::RegSz && value.type != platform::RegExpandSz)
        return true;
    if (value.data.isEmpty() || !IsSecret(key, value.name))
        return true;
    const QString text = value.text();
    // Text that is already protected is left alone, so a second call does not encrypt it twice.
    if (platform::PasswordProtection::isProtected(text))
        return true;
    const auto protectedText = platform::PasswordProtection::protect(storePath, text);
    if (!protectedText) {
        if (error)
            *error = QStringLiteral("the password \"%1\" cannot be protected: the key file %2 cannot be used")
                         .arg(value.name, platform::PasswordProtection::keyFileFor(storePath));
        return false;
    }
    // The value is changed only after protection has succeeded; on failure it still holds the
    // clear text. An expandable string becomes a plain one.
    value.type = platform::RegSz;
    value.data = protectedText->toUtf8();
    return true;
}
