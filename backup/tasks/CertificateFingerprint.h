#pragma once
// SHA-256 fingerprints of server certificates in the one form a task stores and the log
// shows: 32 bytes as upper-case hex pairs joined by ":" ("AB:CD:...").

#include <QByteArray>
#include <QString>

class TCertificateFingerprint
{
public:
    // The fingerprint of a certificate in its DER encoding.
    static QString OfDer(const QByteArray &der);
    // A fingerprint as a user writes it (any case, with or without ":" or blanks between the
    // pairs, optionally after "SHA256:" or "sha256 Fingerprint=") in the stored form; empty
    // when the text is not 32 bytes of hex.
    static QString Normalize(const QString &text);
};
