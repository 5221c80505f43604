// FTP backups as users run them: the real brackenholdctl against a real pyftpdlib server.
// Folders without retries, names that differ only in case, TLS modes and certificate trust,
// and the FTP settings of a task through a settings script.

#include "backup/config/SafeRegistry.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"
#include "tst_ftpserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

struct CtlResult
{
    int Code = -1;
    QString Out;
    QString Err;
    int Count(const QString &part) const { return int(Out.count(part)); }
    QString Lines(const QString &part) const
    {
        QStringList hits;
        for (const QString &line : Out.split(u'\n'))
            if (line.contains(part))
                hits << line;
        return hits.join(u'\n');
    }
};

} // namespace

class TestCtlFtp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_src;
    QString m_certificate; // PEM with key and certificate for the TLS server
    QString m_fingerprint; // its SHA-256 fingerprint, AB:CD:...

    QString Ctl() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/brackenholdctl"); }
    QString Store() const { return m_dir.filePath(QStringLiteral("registry.db")); }

    CtlResult RunCtl(const QStringList &args, const QString &store = QString(),
                     const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(Ctl(), QStringList{QStringLiteral("--registry"), store.isEmpty() ? Store() : store} + args);
        CtlResult r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = QString::fromUtf8(p.readAllStandardOutput());
        r.Err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A task backing m_src up to /backup on the server, written to the store as the program
    // writes it; returns its ID.
    QString AddTask(int port, const std::function<void(TTask &)> &adjust = {},
                    const QString &storePath = QString())
    {
        platform::RegistryStore store(storePath.isEmpty() ? Store() : storePath);
        TSafeRegistry reg(&store);
        TMainData data(&reg);
        data.LoadAll();
        TTask *t = data.AddTask(std::make_unique<TTask>());
        t->Name = QStringLiteral("ftp");
        t->SourceFolders = {TSourceFolder{m_src, true, {}}};
        t->DestType = dtFtp;
        t->DestFTP.Address = QStringLiteral("127.0.0.1");
        t->DestFTP.Port = port;
        t->DestFTP.Login = QLatin1String(FtpTestServer::User);
        t->DestFTP.Password = QLatin1String(FtpTestServer::Password);
        t->DestFTP.Folder = QStringLiteral("/backup");
        t->DestFTP.PassiveMode = true;
        t->DestFTP.ReconnectRetries = 1;
        t->DestFTP.PauseBeforeRetry = 0;
        t->PauseBeforeRetry = 0;
        t->Filters = {TTaskFilterItem()};
        t->LogUseDefault = false; // every kind of line, the protocol included
        if (adjust)
            adjust(*t);
        if (!data.SaveAll())
            return QString();
        return t->ID;
    }

    void Write(const QString &rel, const QByteArray &data)
    {
        const QString path = m_src + u'/' + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
        f.flush();
        QVERIFY(f.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0)), QFileDevice::FileModificationTime));
    }

    void FreshSource()
    {
        QDir(m_src).removeRecursively();
        QDir().mkpath(m_src);
        Write(QStringLiteral("a.txt"), "alpha");
        Write(QStringLiteral("sub/b.txt"), "bravo");
    }

    static QString ReadText(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The SHA-256 of the DER bytes inside a PEM certificate, as AB:CD:...
    static QString FingerprintOfPem(const QString &pemPath)
    {
        const QString pem = ReadText(pemPath);
        static const QRegularExpression body(
            QStringLiteral("-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----"),
            QRegularExpression::DotMatchesEverythingOption);
        const QByteArray der = QByteArray::fromBase64(body.match(pem).captured(1).remove(u'\n').toLatin1());
        return QString::fromLatin1(
            QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(Ctl()))
            QSKIP("brackenholdctl is not built");
        QVERIFY(m_dir.isValid());
        m_src = m_dir.filePath(QStringLiteral("src"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        m_certificate = m_dir.filePath(QStringLiteral("server.pem"));
        QFile both(m_certificate);
        QVERIFY(both.open(QIODevice::WriteOnly));
        both.write(ReadText(key).toLatin1() + ReadText(cert).toLatin1());
        both.close();
        m_fingerprint = FingerprintOfPem(cert);
        QCOMPARE(m_fingerprint.size(), 95);
    }

    // The first try at a folder is not a retry: with no retries every folder is still
    // entered or made once, and a refused folder is tried once plus once per retry.
    void foldersWithFewRetries_data()
    {
        QTest::addColumn<QString>("perm");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QStringList>("remained"); // "Retry attempts remained" of each failed try
        QTest::newRow("no retries: folders entered and made") << "elradfmwMT" << 0 << QStringList();
        QTest::newRow("no retries: refused folder tried once") << "elradfwMT" << 0 << QStringList{"0"};
        QTest::newRow("one retry: refused folder tried twice") << "elradfwMT" << 1 << QStringList{"1", "0"};
    }
    void foldersWithFewRetries()
    {
        QFETCH(QString, perm);
        QFETCH(int, retries);
        QFETCH(QStringList, remained);
        FtpTestServer server;
        QVERIFY(server.Start({QStringLiteral("--perm"), perm}));
        FreshSource();
        const QString id = AddTask(server.Port(), [&](TTask &t) { t.MaxNumberOfRetries = retries; });
        QVERIFY(!id.isEmpty());

        const CtlResult run = RunCtl({QStringLiteral("run"), id});
        QStringList seen;
        static const QRegularExpression failed(
            QStringLiteral("Can't create directory /backup/\\. Retry attempts remained: (\\d+)\\."));
        for (auto it = failed.globalMatch(run.Out); it.hasNext();)
            seen << it.next().captured(1);
        QCOMPARE(seen, remained);
        QCOMPARE(run.Count(QStringLiteral("Can't change to directory")), 0);
        if (remained.isEmpty()) {
            QCOMPARE(server.Read(QStringLiteral("/backup/a.txt")), QByteArray("alpha"));
            QCOMPARE(server.Read(QStringLiteral("/backup/sub/b.txt")), QByteArray("bravo"));
            QCOMPARE(run.Count(QStringLiteral("ERROR: ")), 0);
        } else {
            QCOMPARE(run.Count(QStringLiteral("Error creating directory '/backup/'")), 1);
            QVERIFY(run.Code != 0);
            QVERIFY(server.Entries(QStringLiteral("/")).isEmpty());
        }
    }

    // "a.txt" and "A.txt" are two files here and on the server: both are uploaded, each with
    // its own content, and one missing on the server is not taken for the other.
    void namesDifferingOnlyInCase()
    {
        FtpTestServer server;
        QVERIFY(server.Start());
        QDir(m_src).removeRecursively();
        QDir().mkpath(m_src);
        Write(QStringLiteral("a.txt"), "lower");
        Write(QStringLiteral("A.txt"), "UPPER");
        const QString id = AddTask(server.Port());

        const CtlResult first = RunCtl({QStringLiteral("run"), id});
        QCOMPARE(server.Read(QStringLiteral("/backup/a.txt")), QByteArray("lower"));
        QCOMPARE(server.Read(QStringLiteral("/backup/A.txt")), QByteArray("UPPER"));
        QVERIFY2(first.Count(QStringLiteral("ERROR: ")) == 0, qPrintable(first.Out));

        QVERIFY(QFile::remove(server.Local(QStringLiteral("/backup/A.txt"))));
        const CtlResult second = RunCtl({QStringLiteral("run"), id});
        QCOMPARE(server.Read(QStringLiteral("/backup/A.txt")), QByteArray("UPPER"));
        QCOMPARE(second.Count(QStringLiteral("Skipping unchanged \"%1/a.txt\"").arg(m_src)), 1);
        QCOMPARE(second.Count(QStringLiteral("Copying \"%1/A.txt\"").arg(m_src)), 1);
        QCOMPARE(second.Count(QStringLiteral("Copying \"")), 1);
    }

    // The temporary name of an upload is short whatever the target's: a name of 250 bytes
    // (the longest the server's disk takes is 255) is uploaded, replaced by a later run, and
    // nothing else stays on the server. So is a user's file named like an unfinished upload.
    void longNamesUpload()
    {
        FtpTestServer server;
        QVERIFY(server.Start());
        QDir(m_src).removeRecursively();
        QDir().mkpath(m_src);
        const QString longName = QString(246, u'l') + QStringLiteral(".txt");
        const QString userName = QStringLiteral(".a.txt.bhpart~up");
        Write(longName, "first");
        Write(userName, "mine");
        const QString id = AddTask(server.Port(), [](TTask &t) { t.DisableIndexFiles = true; });

        const CtlResult first = RunCtl({QStringLiteral("run"), id});
        QVERIFY2(first.Code == 0, qPrintable(first.Out + first.Err));
        QCOMPARE(server.Read(QStringLiteral("/backup/") + longName), QByteArray("first"));
        QCOMPARE(server.Read(QStringLiteral("/backup/") + userName), QByteArray("mine"));

        Write(longName, "second, longer"); // without an index, every server file counts as changed
        const CtlResult second = RunCtl({QStringLiteral("run"), id});
        QVERIFY2(second.Code == 0, qPrintable(second.Out + second.Err));
        QCOMPARE(server.Read(QStringLiteral("/backup/") + longName), QByteArray("second, longer"));
        QStringList names = server.Entries(QStringLiteral("/backup"));
        names.sort();
        QStringList expected{userName, longName};
        expected.sort();
        QCOMPARE(names, expected);
    }

    // A log written to during the whole run is uploaded again while it changes, then left to
    // the next run with a warning: never kept on the server as a stale part of itself.
    void fileGrowingDuringItsUpload()
    {
        FtpTestServer server;
        QVERIFY(server.Start());
        QDir(m_src).removeRecursively();
        QDir().mkpath(m_src);
        const QString log = m_src + QStringLiteral("/app.log");
        Write(QStringLiteral("app.log"), QByteArray(8 << 20, 'l'));
        QProcess writer;
        writer.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, time\nf = open(sys.argv[1], 'ab', 0)\nprint('ready', flush=True)\n"
                            "while True:\n    f.write(b'x' * 4096)\n    time.sleep(0.001)\n"),
             log});
        if (!writer.waitForStarted() || !writer.waitForReadyRead(30000))
            QSKIP("python3 cannot be started to write the log");
        const QString store = m_dir.filePath(QStringLiteral("growing.db"));
        const QString id = AddTask(server.Port(), {}, store);

        const CtlResult first = RunCtl({QStringLiteral("run"), id}, store);
        writer.kill();
        writer.waitForFinished();
        QVERIFY2(!first.Lines(QStringLiteral("kept changing while it was copied")).isEmpty(),
                 qPrintable(first.Lines(QStringLiteral("app.log")) + first.Lines(QStringLiteral("STOR"))
                            + first.Err));

        const CtlResult second = RunCtl({QStringLiteral("run"), id}, store);
        QVERIFY2(second.Code == 0, qPrintable(second.Out + second.Err));
        QVERIFY2(!second.Lines(QStringLiteral("Copying \"") + log).isEmpty(), qPrintable(second.Out));
        QVERIFY(second.Lines(QStringLiteral("kept changing")).isEmpty());
        QFile source(log);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(server.Read(QStringLiteral("/backup/app.log")) == source.readAll());
    }

    // TLS modes and certificate trust, against pyftpdlib with a self-signed certificate. The
    // server's own record of commands shows whether the password ever reached it.
    void tlsModesAndTrust_data()
    {
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("trust"); // argument to trust-certificate first, or empty
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("errorLine"); // part of the error that explains a refusal

        QTest::newRow("required, self-signed, not trusted")
            << true << int(ftmRequired) << "" << false
            << "TLS certificate is not trusted (SHA-256 fingerprint %1)";
        QTest::newRow("required, trusted by its fingerprint")
            << true << int(ftmRequired) << "%2" << true << "";
        QTest::newRow("when offered, another certificate pinned")
            << true << int(ftmWhenOffered) << QString(64, u'0') << false
            << "TLS certificate (SHA-256 fingerprint %1) is not the one trusted for this task";
        QTest::newRow("plain, against a TLS server") << true << int(ftmPlain) << "" << true << "";
        QTest::newRow("required, against a plain server")
            << false << int(ftmRequired) << "" << false << "does not offer TLS, which this task requires";
        QTest::newRow("when offered, against a plain server")
            << false << int(ftmWhenOffered) << "" << true << "";
    }
    void tlsModesAndTrust()
    {
        QFETCH(bool, tlsServer);
        QFETCH(int, mode);
        QFETCH(QString, trust);
        QFETCH(bool, uploaded);
        QFETCH(QString, errorLine);
        const QString commands = m_dir.filePath(QStringLiteral("commands.log"));
        QFile::remove(commands);
        QStringList options{QStringLiteral("--log-commands"), commands};
        if (tlsServer)
            options << QStringLiteral("--tls-cert") << m_certificate;
        FtpTestServer server;
        QVERIFY(server.Start(options));
        FreshSource();
        const QString id = AddTask(server.Port(), [&](TTask &t) {
            t.DestFTP.TlsMode = TFtpTlsMode(mode);
            t.DestFTP.ReconnectRetries = 3; // a refusal must not be tried again
        });
        if (!trust.isEmpty()) {
            // As a user copies it: lower case, without the colons.
            const QString pin = trust == QLatin1String("%2") ? m_fingerprint.toLower().remove(u':') : trust;
            const CtlResult pinned = RunCtl({QStringLiteral("trust-certificate"), id, pin});
            QVERIFY2(pinned.Code == 0, qPrintable(pinned.Err));
        }

        const CtlResult run = RunCtl({QStringLiteral("run"), id});
        const QString received = ReadText(commands);
        QVERIFY2(server.Read(QStringLiteral("/backup/sub/b.txt"))
                     == (uploaded ? QByteArray("bravo") : QByteArray()),
                 qPrintable(run.Out));
        QCOMPARE(received.contains(QStringLiteral("PASS ")), uploaded);
        // The password only once the server is trusted, or where the user chose no TLS.
        QCOMPARE(received.contains(QStringLiteral("AUTH TLS")), mode != ftmPlain);
        if (!errorLine.isEmpty()) {
            QVERIFY(run.Code != 0);
            const QString expected =
                errorLine.contains(QLatin1String("%1")) ? errorLine.arg(m_fingerprint) : errorLine;
            QVERIFY2(run.Count(expected) == 1 && run.Lines(expected).contains(QLatin1String("ERROR: ")),
                     qPrintable(run.Out));
            if (tlsServer) // and how to trust it
                QVERIFY2(run.Lines(expected).endsWith(
                             QStringLiteral("brackenholdctl trust-certificate %1 %2").arg(id, m_fingerprint)),
                         qPrintable(run.Lines(expected)));
            // A refusal is final: no further attempts at the same server.
            QCOMPARE(run.Count(QStringLiteral("Connecting to FTP server at")), 1);
        } else {
            QVERIFY2(run.Count(QStringLiteral("ERROR: ")) == 0, qPrintable(run.Out));
        }
    }

    // Without a loadable libcurl an FTP run stops at once, naming the library and the loader's
    // reason; it neither crashes nor retries. A file that is no library, found first through
    // LD_LIBRARY_PATH, stands in for a missing or broken libcurl.
    void runWithoutTheFtpLibrary()
    {
        const QString libs = m_dir.filePath(QStringLiteral("broken-libs"));
        QVERIFY(QDir().mkpath(libs));
        const QString fake = libs + QStringLiteral("/libcurl.so.4");
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a shared library\n");
        file.close();
        FreshSource();
        const QString id = AddTask(1, [](TTask &t) {
            t.DestFTP.ReconnectRetries = 3;
            t.DestFTP.PauseBeforeRetry = 60;
        });
        QProcessEnvironment env;
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libs);

        const CtlResult run = RunCtl({QStringLiteral("run"), id}, QString(), env);
        QCOMPARE(run.Code, 1);
        const QString line =
            run.Lines(QStringLiteral("The FTP client cannot start: libcurl.so.4 cannot be loaded: "));
        QVERIFY2(line.contains(QLatin1String("ERROR: ")) && line.contains(fake),
                 qPrintable(run.Out + run.Err));
        QCOMPARE(run.Count(QStringLiteral("Connecting to FTP server at")), 0);
        QCOMPARE(run.Count(QStringLiteral("Pause before next retry")), 0);
    }

    void trustCertificateUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no fingerprint") << QStringList{"ID"} << 2;
        QTest::newRow("not a fingerprint") << QStringList{"ID", "AB:CD"} << 2;
        QTest::newRow("unknown task") << QStringList{"no-such-task", QString(64, u'a')} << 2;
        QTest::newRow("pin removed") << QStringList{"ID", "none"} << 0;
    }
    void trustCertificateUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const QString id = AddTask(21, [](TTask &t) { t.DestFTP.TlsPinnedCertificate = QString(95, u'A'); });
        args.replaceInStrings(QStringLiteral("ID"), id);
        QCOMPARE(RunCtl(QStringList{QStringLiteral("trust-certificate")} + args).Code, code);
        platform::RegistryStore store(Store());
        TSafeRegistry reg(&store);
        TMainData data(&reg);
        data.LoadAll();
        QCOMPARE(data.FindById(id)->DestFTP.TlsPinnedCertificate, code == 0 ? QString() : QString(95, u'A'));
    }

    // The TLS settings travel with a settings script, and a store from before them loads the
    // defaults.
    void tlsSettingsThroughScript()
    {
        const QString id = AddTask(2121, [this](TTask &t) {
            t.DestFTP.TlsMode = ftmRequired;
            t.DestFTP.TlsPinnedCertificate = m_fingerprint;
        });
        const QString script = m_dir.filePath(QStringLiteral("settings.reg"));
        QCOMPARE(RunCtl({QStringLiteral("export"), script}).Code, 0);
        const QString text = ReadText(script);
        QVERIFY(text.contains(QStringLiteral("\"DestFTP_TlsMode\"=\"ftmRequired\"")));
        QVERIFY(text.contains(QStringLiteral("\"DestFTP_TlsPinnedCertificate\"=\"%1\"").arg(m_fingerprint)));

        const QString other = m_dir.filePath(QStringLiteral("other.db"));
        QCOMPARE(RunCtl({QStringLiteral("import"), script}, other).Code, 0);
        {
            platform::RegistryStore store(other);
            TSafeRegistry reg(&store);
            TMainData data(&reg);
            data.LoadAll();
            const TTask *t = data.FindById(id);
            QVERIFY(t);
            QCOMPARE(t->DestFTP.TlsMode, ftmRequired);
            QCOMPARE(t->DestFTP.TlsPinnedCertificate, m_fingerprint);
        }

        // A script from before the TLS settings.
        QString old = text;
        old.remove(QRegularExpression(QStringLiteral("\"DestFTP_Tls[^\\n]*\\n")));
        const QString oldScript = m_dir.filePath(QStringLiteral("old.reg"));
        QFile f(oldScript);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old.toUtf8());
        f.close();
        const QString older = m_dir.filePath(QStringLiteral("older.db"));
        QCOMPARE(RunCtl({QStringLiteral("import"), oldScript}, older).Code, 0);
        platform::RegistryStore store(older);
        TSafeRegistry reg(&store);
        TMainData data(&reg);
        data.LoadAll();
        const TTask *t = data.FindById(id);
        QVERIFY(t);
        QCOMPARE(t->DestFTP.TlsMode, ftmWhenOffered);
        QCOMPARE(t->DestFTP.TlsPinnedCertificate, QString());
    }
};

QTEST_GUILESS_MAIN(TestCtlFtp)
#include "tst_ctlftp.moc"
