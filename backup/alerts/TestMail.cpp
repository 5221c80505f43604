#include "backup/alerts/TestMail.h"

#include "common/Language.h"

namespace {

TTestMailResult Outcome(bool sent)
{
    TTestMailResult r;
    r.Sent = sent;
    r.IsError = !sent;
    if (sent) {
        r.Caption = LangStr(QStringLiteral("Information"), QStringLiteral("strInformation"));
        r.Text = LangStr(QStringLiteral("It seems that email was successfully sent. Please check your mailbox "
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
    return Outcome(SendMail(page, page.To, page.Subject, TestMailBody()));
}

TTestMailResult SendEventTestEmail(const TMailSettings &inForce, const QString &address)
{
    return Outcome(SendMail(inForce, address, inForce.Subject, TestMailBody()));
}
