/*
 * Produces and parses SHA-256 fingerprints, with both paths ending in the same formatting helper
 * so that their results can be compared as plain text.
 */
#include "backup/tasks/CertificateFingerprint.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

QString Pairs(const QByteArray &digest) { return QString::fromLatin1(digest.toHex(':').toUpper()); }

} // namespace

QString TCertificateFingerprint::OfDer(const QByteArray &der)
{
    return Pairs(QCryptographicHash::hash(der, QCryptographicHash::Sha256));
}

QString TCertificateFingerprint::Normalize(const QString &text)
{
    // The prefix must go before the separators, since the pattern needs the colon of "SHA256:" to
    // recognise it.
    static const QRegularExpression prefix(QStringLiteral("^\\s*sha-?256(\\s*fingerprint\\s*=|:)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression separators(QStringLiteral("[:\\s]"));
    QString hex = text;
    hex.remove(prefix);
    hex.remove(separators);
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // Checking for exactly 64 digits first matters because fromHex skips invalid characters
    // silently.
    if (!digits.match(hex).hasMatch())
        return QString();
    return Pairs(QByteArray::fromHex(hex.toLatin1()));
}
