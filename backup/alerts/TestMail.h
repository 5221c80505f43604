#pragma once
// The test messages of the mail settings pages ("Send Test &Email") and of each event's
// address ("Send Test"), with the message box the window shows afterwards.

#include "backup/alerts/Mail.h"

struct TTestMailResult
{
    bool Sent = false;
    bool IsError = false; // error icon when true, information icon otherwise
    QString Caption;      // "Information" / "Error"
    QString Text;
    QString Reason; // why a message was not sent (never the password); empty when sent
};

QString TestMailBody();

// "Send Test &Email": the values currently typed in the page, to the page's "To" field.
TTestMailResult SendTestEmail(const TMailSettings &page);
// "Send Test": to `address`, with the mail settings in force before the dialog was opened
// and their subject without any suffix.
TTestMailResult SendEventTestEmail(const TMailSettings &inForce, const QString &address);
