// SMTP delivery against a real server, and the message as a mail parser reads it.
#include "SmtpPeer.h"
#include "backup/alerts/Mail.h"
#include "backup/alerts/TestMail.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QtTest>

// Both peers run for the whole class and keep the messages of earlier tests, so each test counts
// them first and judges only what it added.
class TestMail : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void smtpUrl_data();
    void smtpUrl();
    void addressList_data();
    void addressList();
    void delivery_data();
    void delivery();
    void authentication_data();
    void authentication();
    void unreachableServer();
    void testMessages();

private:
    SmtpPeer m_open;
    SmtpPeer m_auth;
};

void TestMail::initTestCase()
{
    QVERIFY(m_open.Start());
    // The authentication and test message cases log in with these same values.
    QVERIFY(m_auth.Start(QStringLiteral("backup"), QStringLiteral("s3cret pass")));
}

void TestMail::smtpUrl_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain port") << "mail.example.org" << 25 << "smtp://mail.example.org:25";
    QTest::newRow("submission") << " mail.example.org " << 587 << "smtp://mail.example.org:587";
    // Port 465 alone switches the scheme to smtps; the submission port 587 keeps plain smtp.
    QTest::newRow("implicit TLS") << "mail.example.org" << 465 << "smtps://mail.example.org:465";
    // The address contains colons itself, so without the brackets the port could not be told apart
    // from it.
    QTest::newRow("IPv6 literal") << "::1" << 25 << "smtp://[::1]:25";
}

void TestMail::smtpUrl()
{
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, url);
    QCOMPARE(mail::SmtpUrl(server, port), url);
}

void TestMail::addressList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("addresses");
    QTest::newRow("one") << "a@x.org" << QStringList{"a@x.org"};
    // The doubled comma leaves an empty entry that has to vanish: three addresses, not four.
    QTest::newRow("comma list with blanks")
        << " a@x.org , b@y.org,,c@z.org " << QStringList{"a@x.org", "b@y.org", "c@z.org"};
    QTest::newRow("semicolons") << "a@x.org; b@y.org" << QStringList{"a@x.org", "b@y.org"};
    QTest::newRow("display names") << "Ann <a@x.org>, \"Bo B\" <b@y.org>"
                                   << QStringList{"a@x.org", "b@y.org"};
    // Blanks alone give an empty list, not a list holding one empty address.
    QTest::newRow("empty") << "  " << QStringList{};
}

void TestMail::addressList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, addresses);
    QCOMPARE(mail::AddressList(text), addresses);
}

// envelopeTo lists the bare addresses the server is told to deliver to, as opposed to what the
// headers show. expectSubject differs from subject only in the row with line breaks.
void TestMail::delivery_data()
{
    QTest::addColumn<QString>("recipients");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("envelopeTo");
    QTest::addColumn<QString>("expectSubject");

    QTest::newRow("ascii") << "ops@example.org"
                           << "backup@example.org"
                           << "Backup Notification (Task Finished)"
                           << "Task name: Docs\nline two\n"
                           << QStringList{"ops@example.org"} << "Backup Notification (Task Finished)";
    QTest::newRow("comma separated recipients")
        << "a@example.org, Bo <b@example.org>,c@example.org"
        << "backup@example.org"
        << "s"
        << "x\n"
        << QStringList{"a@example.org", "b@example.org", "c@example.org"} << "s";
    // Non-ASCII text has to be encoded in a header, and one encoded word may be 75 characters at
    // most. The forty é alone take 80 bytes in UTF-8, so the subject must be split into several
    // words and joined again without a gap or a torn character.
    const QString utf8Subject =
        QStringLiteral("Sauvegarde réussie – Überprüfung ✓ 日本語のテキストが長い件名 ")
        + QString(40, QChar(0x00e9));
    QTest::newRow("UTF-8 subject and body") << "ops@example.org"
                                            << "Zoë <backup@example.org>" << utf8Subject
                                            << QStringLiteral("Fichier: C:/Données/été.txt\nΕλληνικά\n")
                                            << QStringList{"ops@example.org"} << utf8Subject;
    // A line with a single dot ends the message in SMTP, so leading dots have to be protected on
    // the way and restored on arrival. The 1200 x go beyond the permitted line length and must
    // still come back as one line.
    QTest::newRow("long line and dots")
        << "ops@example.org"
        << "backup@example.org"
        << "dots" << QStringLiteral(".\n..leading dots\n") + QString(1200, QLatin1Char('x')) + "\n"
        << QStringList{"ops@example.org"} << "dots";
    // Written out unchanged, the break would end the Subject header and begin a Bcc header. It has
    // to become one blank, for both of its characters together.
    QTest::newRow("line breaks in subject stay in the subject")
        << "ops@example.org"
        << "backup@example.org"
        << "Report\r\nBcc: victim@example.org"
        << "x\n"
        << QStringList{"ops@example.org"} << "Report Bcc: victim@example.org";
}

// Sends one mail to the open server and examines it three ways: the parsed message, the envelope
// and the raw lines.
void TestMail::delivery()
{
    QFETCH(QString, recipients);
    QFETCH(QString, sender);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QStringList, envelopeTo);
    QFETCH(QString, expectSubject);

    const int before = int(m_open.Messages().size());
    QString error;
    QVERIFY2(SendMail(recipients, sender, subject, QString(), QString(), false, QStringLiteral("127.0.0.1"),
                      m_open.Port(), body, &error),
             qPrintable(error));
    const QList<QJsonObject> msgs = m_open.Messages();
    QCOMPARE(msgs.size(), before + 1);
    const QJsonObject m = msgs.last();
    QCOMPARE(m.value("subject").toString(), expectSubject);
    QCOMPARE(m.value("body").toString(), body);
    QCOMPARE(m.value("defects").toArray().size(), 0);
    QVERIFY(m.value("date_ok").toBool());
    QVERIFY(m.value("message_id").toString().startsWith('<'));
    // Goes with the subject that holds a line break: its second half must not have become a
    // header.
    QVERIFY(!m.value("headers").toVariant().toStringList().contains("Bcc"));
    QCOMPARE(m.value("from").toString(), sender);

    // Envelope() and Raw() number messages from 1, while the list counts from 0. With before = 4
    // the new mail is msgs.at(4) but Envelope(5).
    const QByteArray env = m_open.Envelope(before + 1);
    QStringList to;
    for (const QByteArray &line : env.split('\n')) {
        // Each recipient stands on a line of its own behind "to "; mid(3) cuts off those three
        // characters.
        if (line.startsWith("to "))
            to << QString::fromUtf8(line.mid(3));
    }
    QCOMPARE(to, envelopeTo);
    // SMTP allows 1000 bytes to a line including its line end. Splitting at the line feed takes
    // one byte off, and a carriage return still counts.
    for (const QByteArray &line : m_open.Raw(before + 1).split('\n'))
        QVERIFY2(line.size() <= 1000, "no line of the message exceeds the SMTP limit");
}

void TestMail::authentication_data()
{
    QTest::addColumn<bool>("authUse");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("right password") << true << "s3cret pass" << true;
    QTest::newRow("wrong password") << true << "guess" << false;
    QTest::newRow("no authentication") << false << "" << false;
}

void TestMail::authentication()
{
    QFETCH(bool, authUse);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    const int before = int(m_auth.Messages().size());
    QString error;
    // The server's verdict has to reach the caller as the return value, so the refused rows expect
    // false and not merely a missing message.
    QCOMPARE(SendMail(QStringLiteral("ops@example.org"), QStringLiteral("backup@example.org"),
                      QStringLiteral("auth"), QStringLiteral("backup"), password, authUse,
                      QStringLiteral("127.0.0.1"), m_auth.Port(), QStringLiteral("x\n"), &error),
             sent);
    QCOMPARE(int(m_auth.Messages().size()), before + (sent ? 1 : 0));
    // The error text may be shown or logged, so it must not repeat the password. contains() is
    // true for an empty string, hence the exception for the row without one.
    if (!sent)
        QVERIFY2(password.isEmpty() || !error.contains(password), qPrintable(error));
}

void TestMail::unreachableServer()
{
    // A port that was free a moment ago: the connection is refused at once.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    QElapsedTimer t;
    t.start();
    QString error;
    QVERIFY(!SendMail(QStringLiteral("ops@example.org"), QStringLiteral("b@example.org"), QStringLiteral("s"),
                      QString(), QString(), false, QStringLiteral("127.0.0.1"), port, QStringLiteral("x"),
                      &error));
    QVERIFY(!error.isEmpty());
    // A refused connection has to be reported at once and not waited out until the connect
    // timeout.
    QVERIFY(t.elapsed() < MailConnectTimeoutMs);
    // A missing server name has to fail as well. This call leaves out the error pointer, so
    // SendMail() must manage without one.
    QVERIFY(!SendMail(QStringLiteral("ops@example.org"), QStringLiteral("b@example.org"), QStringLiteral("s"),
                      QString(), QString(), false, QString(), 25, QStringLiteral("x")));
}

// Checks both test mails of a settings page that holds its own server data, so nothing here has to
// be stored in the global settings first.
void TestMail::testMessages()
{
    TMailSettings page;
    page.Server = QStringLiteral("127.0.0.1");
    page.Port = m_auth.Port();
    page.AuthUse = true;
    page.User = QStringLiteral("backup");
    page.Password = QStringLiteral("s3cret pass");
    page.From = QStringLiteral("backup@example.org");
    page.Subject = QStringLiteral("Backup Notification");
    page.To = QStringLiteral("default@example.org");

    const int before = int(m_auth.Messages().size());
    // Goes to the address in page.To.
    TTestMailResult r = SendTestEmail(page);
    QVERIFY(r.Sent);
    QVERIFY(!r.IsError);
    QCOMPARE(r.Caption, QStringLiteral("Information"));
    QCOMPARE(r.Text,
             QStringLiteral("It seems that email was successfully sent. Please check your mailbox using your "
                            "foworite email client to !"));
    // Takes its recipient from the argument; page.To stays filled in but must not be used, as the
    // comparison of both "to" values shows.
    r = SendEventTestEmail(page, QStringLiteral("event@example.org"));
    QVERIFY(r.Sent);
    const QList<QJsonObject> msgs = m_auth.Messages();
    QCOMPARE(msgs.size(), before + 2);
    QCOMPARE(msgs.at(before).value("to").toString(), QStringLiteral("default@example.org"));
    QCOMPARE(msgs.at(before + 1).value("to").toString(), QStringLiteral("event@example.org"));
    QCOMPARE(msgs.at(before + 1).value("subject").toString(), QStringLiteral("Backup Notification"));
    QCOMPARE(msgs.at(before).value("body").toString(),
             QStringLiteral("If you see this text in your email client - \n"
                            "the test message from Brackenhold delivered successfully!\n"));

    // Only the password changes, so the failure can be traced to the login. The same call then has
    // to flip both flags and change the caption and the text.
    page.Password = QStringLiteral("wrong");
    r = SendTestEmail(page);
    QVERIFY(!r.Sent);
    QVERIFY(r.IsError);
    QCOMPARE(r.Caption, QStringLiteral("Error"));
    QCOMPARE(r.Text, QStringLiteral("Email can't be sent!"));
}

// Runs with a core application only, so these tests need no display.
QTEST_GUILESS_MAIN(TestMail)
#include "tst_mail.moc"
