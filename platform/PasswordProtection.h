#pragma once
// Passwords kept in the settings store are encrypted for the current user with a key file
// beside the store (mode 0600, made on first use). Protected values carry a marker prefix, so
// a plain value (written by hand or by an older version) is recognised and read as it is.

#include <QString>

#include <optional>

namespace platform {

class PasswordProtection
{
public:
    // The key file for a store file: "<folder>/<store name without extension>.key".
    static QString keyFileFor(const QString &storePath);

    static bool isProtected(const QString &stored);
    // Returns the protected form, or an empty optional when the key is unusable.
    static std::optional<QString> protect(const QString &storePath, const QString &plain);
    // A plain value is returned as it is; a protected one that cannot be decrypted (key lost,
    // data damaged) gives an empty optional.
    static std::optional<QString> unprotect(const QString &storePath, const QString &stored);

    static const QLatin1String kMarker;
};

} // namespace platform
