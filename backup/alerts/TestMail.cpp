/*
 * Sends the fixed test text through SendMail and turns the outcome into what a message box needs.
 * Both senders block until SendMail returns and share Outcome, so they differ only in where the
 * recipient comes from.
 */
#include "backup/alerts/TestMail.h"

#include "common/Language.h"

namespace {

TTestMailResult Outcome(bool sent, const QString &reason)
{
    TTestMailResult r;
    // Any reason is discarded on success, so a non-empty Reason implies a failed send.
    r.Reason = sent ? QString() : reason;
    r.Sent = sent;
    r.IsError = !sent;
    if (sent) {
        r.Caption = LangStr(QStringLiteral("Information"), QStringLiteral("strInformation"));
        r.Text =
            LangStr(QStringLiteral("It seems that email was successfully sent. Please check your mailbox "
                                   "using your foworite email client to !"),
                    QStringLiteral("strEmailCheckMailbox"));
    } else {
        r.Caption = LangStr(QStringLiteral("Error"), QStringLiteral("strError"));
        r.Text = LangStr(QStringLiteral("Email can't be sent!"), QStringLiteral("strEmailCantSend"));
    }
    return r;
}

} // namespace

QString TestMailBody()
{
    return LangStr(QStringLiteral("If you see this text in your email client - \n"
                                  "the test message from Brackenhold delivered successfully!"),
                   QStringLiteral("strEmailTest"));
}

TTestMailResult SendTestEmail(const TMailSettings &page)
{
    QString reason;
    const bool sent = SendMail(page, page.To, page.Subject, TestMailBody(), &reason);
    return Outcome(sent, reason);
}

TTestMailResult SendEventTestEmail(const TMailSettings &inForce, const QString &address)
{
    QString reason;
    // The given address takes the place of inForce.To, while server, login, sender and subject
    // come from inForce.
    const bool sent = SendMail(inForce, address, inForce.Subject, TestMailBody(), &reason);
    return Outcome(sent, reason);
}
