// The libcurl FTP client against a real pyftpdlib server.

#include "backup/execution/FtpClient.h"
#include "tst_ftpserver.h"

#include <QTemporaryDir>
#include <QTest>

// Drives the client through logins, listings, transfers, refusals and a stop, and checks the
// effect on the server's own disk folder as well as the client's replies. One server is started
// for all the tests and its root folder is shared, while each test makes its own client. Attach
// has to come before Connect, so that the login is already recorded in m_protocol, the list of
// protocol lines that init empties. What a test leaves on the server is seen by the tests after
// it.
class TestFtpClient : public QObject
{
    Q_OBJECT

private:
    FtpTestServer m_server;
    QTemporaryDir m_local;
    QStringList m_protocol;

    // The port is known only after the server has started, so this must not be called before
    // initTestCase has run.
    TFtpClientSettings Settings() const
    {
        TFtpClientSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = m_server.Port();
        s.User = QLatin1String(FtpTestServer::User);
        s.Password = QLatin1String(FtpTestServer::Password);
        s.Passive = true;
        s.TimeoutSeconds = 10;
        return s;
    }
    void Attach(TFtpClient &c)
    {
        c.SetSettings(Settings());
        c.OnProtocol = [this](const QString &line) { m_protocol << line; };
    }
    // The data reaches the disk when the local QFile is destroyed on return, so the path handed
    // back is ready for an upload.
    QString WriteLocal(const QString &name, const QByteArray &data)
    {
        QFile f(m_local.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    }

private slots:
    void initTestCase() { QVERIFY(m_server.Start()); }
    // Qt calls this before each test function and each data row, so checks on the protocol see the
    // lines of one row only.
    void init() { m_protocol.clear(); }

    void connectLogsGreetingAndMasksPassword_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void connectLogsGreetingAndMasksPassword()
    {
        QFETCH(bool, passive);
        TFtpClient c;
        Attach(c);
        // Changes one value in a copy of the client's settings and sets them again before
        // connecting.
        auto s = c.Settings();
        s.Passive = passive;
        c.SetSettings(s);
        QVERIFY2(c.Connect(), qPrintable(c.LastError()));
        QVERIFY(c.Connected());
        QVERIFY(c.Greeting().contains(QStringLiteral("test server ready")));
        QList<TFtpEntry> entries;
        // The listing needs a data connection, and that is where passive and active mode differ;
        // the login alone would not show it.
        QVERIFY2(c.List(QStringLiteral("/"), entries), qPrintable(c.LastError()));
        const QString all = m_protocol.join(u'\n');
        QVERIFY(m_protocol.contains(QStringLiteral("\u00BB PASS ************; ")));
        QVERIFY(all.contains(QStringLiteral("\u00BB USER backupuser; ")));
        QVERIFY(all.contains(QStringLiteral("\u00AB 230")));
        QVERIFY(!all.contains(QLatin1String(FtpTestServer::Password)));
        for (const QString &line : std::as_const(m_protocol))
            QVERIFY(line.startsWith(QStringLiteral("\u00BB ")) || line.startsWith(QStringLiteral("\u00AB ")));
    }

    void maskLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("masked");
        // The rows cover a PASS command in either case, the secret repeated inside a server reply,
        // a header whose value is hidden although it isn't among the given secrets, and a line
        // that must stay as it is. Line ends are kept.
        QTest::newRow("pass") << "PASS hunter2\r\n"
                              << "PASS ************\r\n";
        QTest::newRow("pass lower") << "pass hunter2\r\n"
                                    << "pass ************\r\n";
        QTest::newRow("in reply") << "530 bad hunter2 and hunter2"
                                  << "530 bad ************ and ************";
        QTest::newRow("proxy auth") << "Proxy-Authorization: Basic abc=\r\n"
                                    << "Proxy-Authorization: ************\r\n";
        QTest::newRow("clean") << "CWD /a"
                               << "CWD /a";
    }
    void maskLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, masked);
        // The second secret is a null string, as with a password that isn't set. It must mask
        // nothing, which the row "clean" shows.
        QCOMPARE(TFtpClient::MaskLine(line, {QStringLiteral("hunter2"), QString()}), masked);
    }

    void folderAndFileOperations()
    {
        TFtpClient c;
        Attach(c);
        QVERIFY(c.Connect());
        QVERIFY2(c.MakeDir(QStringLiteral("/top dir")), qPrintable(c.LastError()));
        // The #, the % and the spaces have a meaning in URLs or aren't allowed there, and the ä
        // isn't ASCII. The names must reach the server's disk exactly as given.
        QVERIFY(c.MakeDir(QStringLiteral("/top dir/sub#1")));
        QVERIFY(!c.MakeDir(QStringLiteral("/top dir/sub#1"))); // exists: refused, connection kept
        // Replies from 500 up are permanent refusals; the client must keep the code for its caller
        // and stay connected.
        QVERIFY(c.LastReplyCode() >= 500);
        QVERIFY(c.Connected());
        const QString src = WriteLocal(QStringLiteral("a.txt"), "hello ftp");
        QVERIFY2(c.Upload(src, QStringLiteral("/top dir/sub#1/ä b%.txt")), qPrintable(c.LastError()));
        QCOMPARE(m_server.Read(QStringLiteral("/top dir/sub#1/ä b%.txt")), QByteArray("hello ftp"));
        QList<TFtpEntry> entries;
        QVERIFY(c.List(QStringLiteral("/top dir/sub#1"), entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].Name, QStringLiteral("ä b%.txt"));
        QCOMPARE(entries[0].Size, 9);
        // A refused command is an error of that call only, as the check of the connection after it
        // shows.
        QVERIFY(!c.List(QStringLiteral("/missing"), entries));
        QVERIFY(c.Connected());
        QVERIFY(c.Rename(QStringLiteral("/top dir/sub#1/ä b%.txt"), QStringLiteral("/top dir/b.txt")));
        QVERIFY(!c.Rename(QStringLiteral("/top dir/nothing"), QStringLiteral("/top dir/c.txt")));
        const QString back = m_local.filePath(QStringLiteral("back.txt"));
        QVERIFY2(c.Download(QStringLiteral("/top dir/b.txt"), back, false), qPrintable(c.LastError()));
        QFile f(back);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("hello ftp"));
        QVERIFY(!c.Download(QStringLiteral("/top dir/none.txt"), m_local.filePath(QStringLiteral("none")),
                            false));
        // A failed download must not leave an empty local file behind.
        QVERIFY(!QFile::exists(m_local.filePath(QStringLiteral("none"))));
        QVERIFY(!c.RemoveDir(QStringLiteral("/top dir"))); // not empty
        QVERIFY(c.DeleteFile(QStringLiteral("/top dir/b.txt")));
        // The rename has moved the only file out of sub#1, so this folder is empty now. The order
        // matters: a folder can go only after its content.
        QVERIFY(c.RemoveDir(QStringLiteral("/top dir/sub#1")));
        QVERIFY(c.RemoveDir(QStringLiteral("/top dir")));
        // Looks at the whole server root, so it relies on the tests before this one leaving
        // nothing there.
        QVERIFY(m_server.Entries(QStringLiteral("/")).isEmpty());
        // A single control connection served all of it.
        QCOMPARE(m_protocol.filter(QStringLiteral("\u00BB USER")).size(), 1);
    }

    void hostileNamesAreRefused()
    {
        TFtpClient c;
        Attach(c);
        QVERIFY(c.Connect());
        // Sent as it stands, the line break would end the MKD command and make the server read a
        // DELE command of its own. The second name has a line feed only, which must be refused
        // too.
        QVERIFY(!c.MakeDir(QStringLiteral("/x\r\nDELE /y")));
        QVERIFY(!c.Upload(WriteLocal(QStringLiteral("h"), "x"), QStringLiteral("/a\nb")));
        QVERIFY(c.LastError().contains(QStringLiteral("Invalid character")));
        // The refusal has to come before sending: no line of the protocol may contain the second
        // command.
        QVERIFY(m_protocol.filter(QStringLiteral("DELE")).isEmpty());
    }

    void unreachableAndNotConnected()
    {
        TFtpClient c;
        auto s = Settings();
        s.Port = 1; // nothing listens there
        c.SetSettings(s);
        QVERIFY(!c.Connect());
        QVERIFY(!c.Connected());
        QList<TFtpEntry> entries;
        // List doesn't connect by itself; after a failed Connect it fails with a fixed message.
        QVERIFY(!c.List(QStringLiteral("/"), entries));
        QCOMPARE(c.LastError(), QStringLiteral("Not connected."));
    }

    void stopAbortsTransfer()
    {
        TFtpClient c;
        Attach(c);
        QVERIFY(c.Connect());
        const QString big = WriteLocal(QStringLiteral("big"), QByteArray(8 * 1024 * 1024, 'x'));
        int calls = 0;
        // Set after Connect, so only calls from the upload on are counted. The first three answer
        // no and the fourth yes, which puts the stop inside the transfer of 8 MiB without
        // depending on time.
        c.StopRequested = [&calls] { return ++calls > 3; };
        QVERIFY(!c.Upload(big, QStringLiteral("/big")));
        QVERIFY(c.LastError().contains(QStringLiteral("abort"), Qt::CaseInsensitive));
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
