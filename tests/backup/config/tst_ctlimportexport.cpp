// brackenholdctl import / export as a user runs them: exit status, messages, files.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCtlImportExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Result
    {
        int code;
        QByteArray out, err;
    };

    Result ctl(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVANTO_REGISTRY"), m_dir.filePath(QStringLiteral("env.db")));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brackenholdctl"), args);
        if (!p.waitForFinished(120000))
            return {-1, {}, {}};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

    QString file(const QString &name, const QByteArray &content = QByteArray())
    {
        const QString path = m_dir.filePath(name);
        if (!content.isNull()) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(content);
        }
        return path;
    }

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/brackenholdctl")))
            QSKIP("brackenholdctl is not built");
    }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stderrStart");

        const QString db = m_dir.filePath(QStringLiteral("a.db"));
        const QString good = file(QStringLiteral("good.reg"),
                                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1."
                                  "0\\Main]\r\n\"ViewStyle\"=hex:02\r\n");
        const QString bad = file(QStringLiteral("bad.reg"),
                                 "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Main]"
                                 "\r\n\"SortColumn\"=dword:1\r\n\"x\"=\r\n");
        QTest::newRow("export of an empty store") << QStringList{"--registry", db, "export", file("none.reg")}
                                                  << 1 << "brackenholdctl: the registry key";
        QTest::newRow("import") << QStringList{"--registry", db, "import", good} << 0 << "";
        QTest::newRow("export") << QStringList{"--registry", db, "export", file("out.reg")} << 0 << "";
        QTest::newRow("import with an error") << QStringList{"--registry", db, "import", bad} << 1
                                              << "brackenholdctl: " + bad + ", line 4: unknown value data";
        QTest::newRow("import of a missing file")
            << QStringList{"--registry", db, "import", file("missing.reg")} << 1
            << "brackenholdctl: cannot open";
        QTest::newRow("export into a missing folder")
            << QStringList{"--registry", db, "export", m_dir.filePath("no/such/x.reg")} << 1
            << "brackenholdctl: cannot";
        QTest::newRow("import without file") << QStringList{"--registry", db, "import"} << 2 << "Usage:";
        QTest::newRow("export with two files") << QStringList{"export", "a", "b"} << 2 << "Usage:";
        QTest::newRow("no command") << QStringList{"--registry", db} << 2 << "Usage:";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    }

    // Rows run in order on one store: the export after the import sees its value.
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, stderrStart);
        const Result r = ctl(args);
        QCOMPARE(r.code, code);
        // Success prints nothing on standard error.
        const bool asExpected =
            stderrStart.isEmpty() ? r.err.isEmpty() : QString::fromUtf8(r.err).startsWith(stderrStart);
        QVERIFY2(asExpected, r.err.constData());
        if (code == 1)
            QCOMPARE(r.err.count('\n'), 1);
    }

    void exportedFileHoldsTheImportAndNothingElse()
    {
        QFile f(m_dir.filePath(QStringLiteral("out.reg")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(),
                 QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0]\r\n"
                            "\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Main]"
                            "\r\n\"ViewStyle\"=hex:02\r\n"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.reg"))));
        const Result help = ctl({QStringLiteral("--help")});
        QVERIFY(help.out.contains("import [--strict] FILE"));
        QVERIFY(help.out.contains("export FILE"));
    }

    // A large binary value (a settings line of megabytes) is read in linear time and space: an
    // export of it (one continuation line per 25 bytes) imports back to the same script.
    void largeValueRoundTrips()
    {
        QByteArray script = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\Main]"
                            "\r\n\"Blob\"=hex:";
        const int size = 4 << 20;
        static const char digits[] = "0123456789abcdef";
        QByteArray list(3 * size, ',');
        for (int i = 0; i < size; ++i) {
            const unsigned b = (unsigned(i) * 7919u) & 0xFFu;
            list[3 * i] = digits[b >> 4];
            list[3 * i + 1] = digits[b & 15];
        }
        list.chop(1);
        script += list + "\r\n";
        const QString first = m_dir.filePath(QStringLiteral("big1.db")),
                      second = m_dir.filePath(QStringLiteral("big2.db"));
        QCOMPARE(ctl({"--registry", first, "import", file("big.reg", script)}).code, 0);
        QCOMPARE(ctl({"--registry", first, "export", file("big-out1.reg")}).code, 0);
        QCOMPARE(ctl({"--registry", second, "import", file("big-out1.reg")}).code, 0);
        QCOMPARE(ctl({"--registry", second, "export", file("big-out2.reg")}).code, 0);
        QFile a(file("big-out1.reg")), b(file("big-out2.reg"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray exported = a.readAll();
        QVERIFY(exported.count("\\\r\n") > size / 25 - 2);
        QVERIFY(exported == b.readAll());
    }

    // Every task of a rich script (sources, filters and schedule items of every kind, values
    // missing or holding unknown words, keys not named after the task IDs) is loaded and written
    // back whole under its ID by a command that saves the tasks; the store then exports exactly
    // as recorded in data/rich_tasks_rewritten.reg.
    void rewrittenTasksExportAsRecorded()
    {
        const QString data = QStringLiteral(BH_SOURCE_DIR "/tests/backup/config/data/");
        const QString db = m_dir.filePath(QStringLiteral("rich.db"));
        QCOMPARE(ctl({"--registry", db, "import", data + "rich_tasks.reg"}).code, 0);
        const Result enable = ctl({"--registry", db, "enable", "Inbox sweep"});
        QVERIFY2(enable.code == 0, enable.err.constData());
        QCOMPARE(ctl({"--registry", db, "export", file("rich-out.reg")}).code, 0);
        QFile got(file("rich-out.reg")), want(data + "rich_tasks_rewritten.reg");
        QVERIFY(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
        const QList<QByteArray> gotLines = got.readAll().split('\n'), wantLines = want.readAll().split('\n');
        for (int i = 0; i < qMin(gotLines.size(), wantLines.size()); ++i)
            QVERIFY2(
                gotLines[i] == wantLines[i],
                qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(QString::fromUtf8(gotLines[i]))));
        QCOMPARE(gotLines.size(), wantLines.size());
    }
};

QTEST_GUILESS_MAIN(TestCtlImportExport)
#include "tst_ctlimportexport.moc"
