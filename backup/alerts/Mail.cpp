/*
 * Builds a plain text mail message and sends it over SMTP through libcurl. SendMail checks its
 * settings, takes the envelope addresses from the recipient and sender texts, has BuildMessage
 * make the complete message in memory, and lets libcurl pull it through ReadUpload. Envelope and
 * headers are both derived with SplitMailbox, so they agree on what counts as an address. Caller
 * text in headers is flattened to one line, and a body unfit for 7-bit mail is sent as
 * quoted-printable UTF-8. The call blocks until the transfer ends or a time-out strikes.
 */
#include "backup/alerts/Mail.h"

#include "backup/execution/CurlLibrary.h"

#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>
#include <memory>

namespace mail {

QString SmtpUrl(const QString &server, int port)
{
    QString host = server.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const char *scheme = port == 465 ? "smtps://" : "smtp://";
    return QLatin1String(scheme) + host + QLatin1Char(':') + QString::number(port);
}

namespace {

// Header values are single lines: a CR or LF in caller text would start a header of its own.
QString Flatten(const QString &text)
{
    QString s = text;
    // The pair goes first, so that a CR LF becomes one space and not two.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.trimmed();
}

// Splits "Name <a@b>" into its name and address; a bare address has no name.
void SplitMailbox(const QString &entry, QString *name, QString *address)
{
    const QString e = Flatten(entry);
    // Searching from the end lets the display name contain angle brackets itself: "A <x> <a@b>"
    // splits into the name "A <x>" and the address "a@b".
    const int lt = e.lastIndexOf(QLatin1Char('<'));
    const int gt = e.lastIndexOf(QLatin1Char('>'));
    if (lt >= 0 && gt > lt) {
        *address = e.mid(lt + 1, gt - lt - 1).trimmed();
        QString n = e.left(lt).trimmed();
        if (n.size() >= 2 && n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
            n = n.mid(1, n.size() - 2);
        *name = n;
    } else {
        *address = e;
        name->clear();
    }
}

// Control characters count as not plain, tabs and line breaks included, so BuildMessage removes
// those from a copy before it asks. Empty text is plain.
bool IsPlainAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

QByteArray MailboxHeader(const QString &entry)
{
    QString name, address;
    SplitMailbox(entry, &name, &address);
    if (name.isEmpty())
        return address.toUtf8();
    QByteArray shown;
    if (IsPlainAscii(name)) {
        QString q = name;
        // Backslashes are doubled before quotes are escaped; in the other order the backslashes
        // added for the quotes would be doubled too.
        q.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        q.replace(QLatin1Char('"'), QLatin1String("\\\""));
        shown = '"' + q.toLatin1() + '"';
    } else {
        shown = EncodeHeaderText(name);
    }
    return shown + " <" + address.toUtf8() + '>';
}

QStringList SplitList(const QString &recipients)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList out;
    for (const QString &part : recipients.split(separators, Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    }
    return out;
}

} // namespace

// Gives the bare addresses for the SMTP envelope. Entries without an address, such as "Ann <>",
// are dropped.
QStringList AddressList(const QString &recipients)
{
    QStringList out;
    for (const QString &entry : SplitList(recipients)) {
        QString name, address;
        SplitMailbox(entry, &name, &address);
        if (!address.isEmpty())
            out << address;
    }
    return out;
}

// Day and month names come from fixed English tables because the header format does not follow the
// user's locale. The date must be valid, as its weekday and month serve as table indexes.
QByteArray Rfc5322Date(const QDateTime &date)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = date.date();
    const QTime t = date.time();
    const int offset = date.offsetFromUtc() / 60;
    // The sign is written separately from the hours and minutes, so an offset of -30 minutes still
    // shows as -0030. An offset of -12600 seconds is -210 minutes and gives -0330.
    const int absOffset = offset < 0 ? -offset : offset;
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(absOffset / 60, 2, 10, QLatin1Char('0'))
        .arg(absOffset % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

// Plain text is returned as it is; other text becomes one or more base64 encoded words. 45 bytes
// make 60 base64 characters and a word of 72, whereas 46 bytes would need 64 and give 76, one too
// many.
QByteArray EncodeHeaderText(const QString &text)
{
    const QString flat = Flatten(text);
    if (IsPlainAscii(flat))
        return flat.toLatin1();
    // "=?UTF-8?B?" + "?=" take 12 of the 75 characters; 63 base64 characters carry 45 bytes
    // at most, and a word must not split a UTF-8 sequence.
    constexpr int maxBytes = 45;
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&]() {
        if (chunk.isEmpty())
            return;
        // Further words start on a folded line. Readers drop the white space between adjacent
        // encoded words, so the text joins up again without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < flat.size();) {
        // A surrogate pair is converted as one unit, since its halves have no valid UTF-8 form of
        // their own.
        const int len = (flat.at(i).isHighSurrogate() && i + 1 < flat.size()) ? 2 : 1;
        const QByteArray ch = flat.mid(i, len).toUtf8();
        // Flushing before the character is added keeps it whole: 22 two-byte letters fill 44
        // bytes, and the 23rd starts a new word.
        if (chunk.size() + ch.size() > maxBytes)
            flush();
        chunk += ch;
        i += len;
    }
    flush();
    return out;
}

// Line breaks of either form come out as CR LF, and the final line gets none unless the input
// ended with one. Empty input gives empty output.
QByteArray QuotedPrintable(const QByteArray &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = utf8.split('\n');
    for (qsizetype li = 0; li < lines.size(); ++li) {
        QByteArray line = lines.at(li);
        if (line.endsWith('\r'))
            line.chop(1);
        int col = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line.at(i));
            const bool last = i == line.size() - 1;
            QByteArray piece;
            // Printable characters except "=" pass unchanged, while "=" becomes =3D. A blank or
            // tab is encoded only at the end of a line, where mail transport may strip it.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = QByteArray{"="} + hex[c >> 4] + hex[c & 15];
            // The test covers the whole piece, so an escape such as =C3 is never cut in two. At
            // most 75 characters precede the "=" of the soft break.
            if (col + piece.size() > 75) { // soft break keeps lines within 76 characters
                out += "=\r\n";
                col = 0;
            }
            out += piece;
            col += int(piece.size());
        }
        if (li + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray BuildMessage(const QString &sender, const QString &recipients, const QString &subject,
                        const QString &body, const QDateTime &date)
{
    QString fromName, fromAddress;
    SplitMailbox(sender, &fromName, &fromAddress);
    QString domain = fromAddress.section(QLatin1Char('@'), 1).trimmed();
    static const QRegularExpression domainChars(QStringLiteral("^[A-Za-z0-9.-]+$"));
    // A sender without "@", or with a domain outside these characters, would spoil the Message-ID,
    // so a fixed domain takes its place.
    if (!domainChars.match(domain).hasMatch())
        domain = QStringLiteral("brackenhold.localhost");
    const QByteArray messageId = '<' + QUuid::createUuid().toByteArray(QUuid::Id128) + '.'
                                 + QByteArray::number(date.toMSecsSinceEpoch()) + '@' + domain.toLatin1()
                                 + '>';

    // Recipients are folded one per line once the header grows long.
    QByteArray to;
    // Starts at 4 for the "To: " already on the line.
    int col = 4;
    for (const QString &entry : SplitList(recipients)) {
        const QByteArray box = MailboxHeader(entry);
        if (!to.isEmpty()) {
            to += ',';
            // The 2 stands for the comma and the blank: at column 60 a 20 character entry would
            // reach 82 and moves to the next line. The blank added below is needed there, as it
            // marks a continuation line.
            if (col + box.size() + 2 > 78) {
                to += "\r\n";
                col = 0;
            }
            to += ' ';
            col += 2;
        }
        to += box;
        col += int(box.size());
    }

    QByteArray msg;
    msg += "Date: " + Rfc5322Date(date) + "\r\n";
    msg += "Message-ID: " + messageId + "\r\n";
    msg += "From: " + MailboxHeader(sender) + "\r\n";
    if (!to.isEmpty())
        msg += "To: " + to + "\r\n";
    msg += "Subject: " + EncodeHeaderText(subject) + "\r\n";
    msg += "MIME-Version: 1.0\r\n";

    QByteArray utf8 = body.toUtf8();
    // Reduces line breaks to LF first; otherwise the later LF to CR LF replacement would turn CR
    // LF into CR CR LF.
    utf8.replace("\r\n", "\n");
    bool plain = IsPlainAscii(
        QString(body).remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char('\t')));
    // Internet mail limits a line to 998 characters. One line of more than 900 bytes sends the
    // whole body as quoted-printable, which can break long lines.
    for (const QByteArray &line : utf8.split('\n'))
        plain = plain && line.size() <= 900;
    if (plain) {
        msg += "Content-Type: text/plain; charset=us-ascii\r\n";
        msg += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        QByteArray crlf = utf8;
        crlf.replace("\n", "\r\n");
        msg += crlf;
    } else {
        msg += "Content-Type: text/plain; charset=UTF-8\r\n";
        msg += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        msg += QuotedPrintable(utf8);
    }
    if (!msg.endsWith("\r\n"))
        msg += "\r\n";
    return msg;
}

} // namespace mail

namespace {

struct Upload
{
    QByteArray data;
    qsizetype pos = 0;
};

// Read callback for libcurl: copies as much as fits and advances the position. With 20000 bytes
// and room for 16384 it gives 16384, then 3616; a further call gives 0, which tells libcurl that
// the data has ended.
size_t ReadUpload(char *buffer, size_t size, size_t count, void *userData)
{
    auto *up = static_cast<Upload *>(userData);
    const size_t room = size * count;
    const size_t left = size_t(up->data.size() - up->pos);
    const size_t n = left < room ? left : room;
    memcpy(buffer, up->data.constData() + up->pos, n);
    up->pos += qsizetype(n);
    return n;
}

// Frees the recipient list on every way out of SendMail.
struct CurlSlist
{
    curl_slist *list = nullptr;
    ~CurlSlist()
    {
        if (list)
            TCurlLibrary::Instance().SlistFreeAll(list);
    }
};

} // namespace

// Returns true only when libcurl reports the whole transfer as successful. A reason is stored in
// error only on failure and only when the pointer is not null; success leaves the caller's text
// untouched.
bool SendMail(const QString &recipients, const QString &sender, const QString &subject, const QString &user,
              const QString &password, bool authUse, const QString &server, int port, const QString &body,
              QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Settings are checked before a curl handle is created, so a missing server, a bad port or an
    // empty recipient list is reported without network traffic.
    const QStringList to = mail::AddressList(recipients);
    if (server.trimmed().isEmpty())
        return fail(QStringLiteral("no SMTP server is set"));
    if (port <= 0 || port > 65535)
        return fail(QStringLiteral("invalid SMTP port %1").arg(port));
    if (to.isEmpty())
        return fail(QStringLiteral("no recipient"));

    const TCurlLibrary &lib = TCurlLibrary::Instance();
    if (!lib.Loaded())
        return fail(lib.Error());
    // The handle is released by EasyCleanup at every return below.
    std::unique_ptr<CURL, decltype(lib.EasyCleanup)> curl(lib.EasyInit(), lib.EasyCleanup);
    if (!curl)
        return fail(QStringLiteral("cannot create the SMTP client"));
    CURL *h = curl.get();

    QString fromAddress;
    {
        const QStringList f = mail::AddressList(sender);
        // Only the first sender address is used. A sender without one gives "<>" below, the empty
        // SMTP return path.
        fromAddress = f.isEmpty() ? QString() : f.first();
    }
    Upload up;
    up.data = mail::BuildMessage(sender, recipients, subject, body, QDateTime::currentDateTime());

    // libcurl keeps pointers to this list, to the upload and to the error buffer instead of
    // copying them, so all three must stay in place until EasyPerform has returned.
    CurlSlist rcpt;
    for (const QString &a : to)
        rcpt.list = lib.SlistAppend(rcpt.list, QByteArray('<' + a.toUtf8() + '>').constData());

    const QByteArray url = mail::SmtpUrl(server, port).toUtf8();
    const QByteArray from = '<' + fromAddress.toUtf8() + '>';
    const QByteArray userUtf8 = user.toUtf8();
    const QByteArray passUtf8 = password.toUtf8();
    char errbuf[CURL_ERROR_SIZE] = {};

    lib.EasySetopt(h, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process.
    // Numeric options are read as long, hence the suffix and the casts.
    lib.EasySetopt(h, CURLOPT_NOSIGNAL, 1L);
    lib.EasySetopt(h, CURLOPT_ERRORBUFFER, errbuf);
    lib.EasySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(MailConnectTimeoutMs));
    // This option counts in seconds, unlike the two time-outs around it.
    lib.EasySetopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(MailResponseTimeoutMs / 1000));
    lib.EasySetopt(h, CURLOPT_TIMEOUT_MS, long(MailTotalTimeoutMs));
    // On port 465 the smtps address already brings TLS, so only other ports ask to upgrade a plain
    // connection.
    if (port != 465)
        lib.EasySetopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    lib.EasySetopt(h, CURLOPT_MAIL_FROM, from.constData());
    lib.EasySetopt(h, CURLOPT_MAIL_RCPT, rcpt.list);
    if (authUse) {
        lib.EasySetopt(h, CURLOPT_USERNAME, userUtf8.constData());
        lib.EasySetopt(h, CURLOPT_PASSWORD, passUtf8.constData());
    }
    lib.EasySetopt(h, CURLOPT_READFUNCTION, ReadUpload);
    lib.EasySetopt(h, CURLOPT_READDATA, &up);
    lib.EasySetopt(h, CURLOPT_UPLOAD, 1L);
    // The _LARGE option reads a curl_off_t, so the cast must match that type exactly.
    lib.EasySetopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(up.data.size()));

    const CURLcode rc = lib.EasyPerform(h);
    if (rc != CURLE_OK) {
        // The buffer holds the detailed message when libcurl wrote one; otherwise the general text
        // for the code is used.
        QString why = QString::fromUtf8(errbuf).trimmed();
        if (why.isEmpty())
            why = QString::fromUtf8(lib.EasyStrerror(rc));
        // Masks the password should the message quote it. An empty one is skipped, because
        // replacing an empty string would insert asterisks between all characters.
        if (!passUtf8.isEmpty())
            why.replace(password, QStringLiteral("********"));
        return fail(why);
    }
    return true;
}

// Unpacks the settings for the function above. The recipients are a separate argument, and the To
// value in the settings is not read.
bool SendMail(const TMailSettings &settings, const QString &recipients, const QString &subject,
              const QString &body, QString *error)
{
    return SendMail(recipients, settings.From, subject, settings.User, settings.Password, settings.AuthUse,
                    settings.Server, settings.Port, body, error);
}
