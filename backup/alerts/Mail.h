#pragma once
// One e-mail message over SMTP (libcurl). The call blocks until the server has taken the
// message or the attempt has failed; there is no retry.
//
// Transport: "smtps://" (TLS from the first byte) on port 465, otherwise "smtp://" with
// STARTTLS when the server offers it and plain SMTP when it does not. Certificates are
// verified. An unreachable server costs at most MailConnectTimeoutMs to connect and a
// silent one MailResponseTimeoutMs per reply, with MailTotalTimeoutMs as the hard cap.

#include <QDateTime>
#include <QString>
#include <QStringList>

struct TMailSettings
{
    QString Server;
    int Port = 25;
    bool AuthUse = false;
    QString User;
    QString Password;
    QString From;
    QString Subject;
    QString To; // the default recipient (test message of a mail settings page)
};

constexpr int MailConnectTimeoutMs = 10000;
constexpr int MailResponseTimeoutMs = 20000;
constexpr int MailTotalTimeoutMs = 120000;

// Sends `body` (plain text, "\n" line ends) to the comma-separated `recipients`. True when
// the server accepted the message. `error`, when given, receives a reason on failure; it
// never contains the password.
bool SendMail(const QString &recipients, const QString &sender, const QString &subject, const QString &user,
              const QString &password, bool authUse, const QString &server, int port, const QString &body,
              QString *error = nullptr);

// Convenience form taking the server, authentication, sender and subject from `settings`.
bool SendMail(const TMailSettings &settings, const QString &recipients, const QString &subject,
              const QString &body, QString *error = nullptr);

// The pieces SendMail is built from; public so that they can be checked on their own.
namespace mail {

// The URL libcurl is given: smtps:// on port 465, smtp:// otherwise; IPv6 literals bracketed.
QString SmtpUrl(const QString &server, int port);

// The bare addresses of a comma- or semicolon-separated list, accepting "Name <a@b>" entries;
// blanks and empty entries are dropped.
QStringList AddressList(const QString &recipients);

// The complete RFC 5322 message (CR LF line ends): Date, Message-ID, From, To, Subject
// (RFC 2047 encoded when not plain ASCII), MIME headers and the body (7bit when it is plain
// ASCII with short lines, else quoted-printable UTF-8). Line breaks in header texts are
// flattened so that no caller text can add headers.
QByteArray BuildMessage(const QString &sender, const QString &recipients, const QString &subject,
                        const QString &body, const QDateTime &date);

// "Mon, 14 Dec 2026 06:00:00 +0100": the RFC 5322 date with English names.
QByteArray Rfc5322Date(const QDateTime &date);

// Subject or display-name text as it goes into a header: unchanged when it is printable
// ASCII, else RFC 2047 "B" encoded-words of at most 75 characters split on UTF-8 characters.
QByteArray EncodeHeaderText(const QString &text);

QByteArray QuotedPrintable(const QByteArray &utf8);

} // namespace mail
