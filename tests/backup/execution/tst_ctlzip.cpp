// ZIP tasks run by the real brackenholdctl: the archive it leaves is read back with 7-Zip, and
// without a loadable libzip (opened only when the first archive is made) the run stops before
// anything reaches the destination.
#include "tst_ctl_run.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the parent folders first, so a path such as src() + "sub/b.txt" needs no setup. False
// when the file can't be opened or takes fewer bytes than given.
bool write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that can't be opened gives a marker instead of empty data, so a comparison that fails
// shows a missing file apart from an empty one.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// What 7-Zip says about an archive (`7z l -slt`): its technical listing.
QString listing(const QString &archive, const QString &password)
{
    QProcess p;
    p.start("7z", {"l", "-slt", "-p" + password, archive});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each data row works in a folder of its own with its own settings store, so no row sees the tasks
// or archives of another.
class TestCtlZip : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    int m_case = 0;
    QString m_root;

    // Must run before src() and dst() are used, as both are built from the m_root set here. The
    // counter goes up first: the first row gets "case1".
    QString fresh()
    {
        m_root = m_home.path() + QStringLiteral("/case%1").arg(++m_case);
        QDir().mkpath(m_root);
        return m_root;
    }
    // The trailing "/" is what AddTask expects, and it lets the tests append a relative name
    // directly.
    QString src() const { return m_root + "/src/"; }
    QString dst() const { return m_root + "/dst/"; }

private slots:
    void archiveFromARun_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("method"); // 7-Zip's name of each entry's method
        QTest::newRow("deflated") << 7 << ""
                                  << "Deflate";
        QTest::newRow("stored") << 0 << ""
                                << "Store";
        QTest::newRow("AES with a password") << 9 << "zip pw"
                                             << "AES-256 Deflate:Maximum";
    }
    void archiveFromARun()
    {
        QFETCH(int, level);
        QFETCH(QString, password);
        QFETCH(QString, method);
        fresh();
        const QByteArray big = QByteArray("beta ").repeated(4000);
        QVERIFY(write(src() + "a.txt", "alpha"));
        QVERIFY(write(src() + "sub/b.txt", big));
        const ctlrun::Session session(m_root);
        // The lambda runs after AddTask has set its own defaults and before it saves, so these
        // values are the ones the run reads.
        const QString id = session.AddTask(src(), dst(), [&](TTask &t) {
            t.CompressUse = true;
            t.CompressType = "BUILTIN";
            t.CompressLevel = level;
            t.CompressPassword = password;
            t.CompressFilename = "all.zip";
        });
        QVERIFY(!id.isEmpty());
        const QStringList lines = session.Run(id);
        const QString out = lines.join('\n');
        QVERIFY2(session.ExitCode() == 0, qPrintable(out));
        QVERIFY2(ctlrun::linesWith(lines, "ERROR").isEmpty(), qPrintable(out));
        // Hidden files are listed too, so a leftover temporary file beside the archive would fail
        // here.
        QCOMPARE(ctlrun::filesIn(dst()), QStringList{"all.zip"});

        const QString archive = dst() + "all.zip";
        const QString list = listing(archive, password);
        QVERIFY2(list.contains("Comment = Created with Brackenhold"), qPrintable(list));
        QCOMPARE(list.count("Path = a.txt\n"), 1);
        QCOMPARE(list.count("Path = sub/b.txt\n"), 1);
        // The closing newline makes this an exact match: "Deflate" does not count
        // "Deflate:Maximum". Two hits mean that even the five-byte a.txt has the expected method.
        QVERIFY2(list.count("Method = " + method + "\n") == 2, qPrintable(list));
        QCOMPARE(list.count("Encrypted = +\n"), password.isEmpty() ? 0 : 2);

        const QString x = m_root + "/x/";
        // tool() returns an empty string on success, so a failure prints what 7-Zip reported.
        QCOMPARE(ctlrun::tool("7z", {"x", "-y", "-p" + password, "-o" + x, archive}), QString());
        QCOMPARE(read(x + "a.txt"), QByteArray("alpha"));
        QCOMPARE(read(x + "sub/b.txt"), big);
    }

    // A file that is no library, found first through LD_LIBRARY_PATH, stands in for a missing
    // or broken libzip: the run fails with one line naming the library and the loader's reason,
    // and leaves the destination as it was.
    void runWithoutTheZipLibrary_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::newRow("one archive") << false;
        QTest::newRow("an archive per file") << true;
    }
    void runWithoutTheZipLibrary()
    {
        QFETCH(bool, separate);
        fresh();
        QVERIFY(write(src() + "a.txt", "alpha"));
        QVERIFY(write(src() + "sub/b.txt", "beta"));
        QVERIFY(write(dst() + "kept.txt", "from before"));
        const QString fake = m_root + "/broken-libs/libzip.so.4";
        QVERIFY(write(fake, "not a shared library\n"));
        const ctlrun::Session session(m_root);
        const QString id = session.AddTask(src(), dst(), [&](TTask &t) {
            t.CompressUse = true;
            t.CompressType = "BUILTIN";
            t.CompressSeparate = separate;
            t.CompressFilename = "all.zip";
        });
        QVERIFY(!id.isEmpty());

        const QByteArray before = qgetenv("LD_LIBRARY_PATH");
        // Set before Run because Session::Start copies the environment of this process when it
        // starts the program.
        qputenv("LD_LIBRARY_PATH", QFile::encodeName(QFileInfo(fake).path()));
        const QStringList lines = session.Run(id);
        // Restored before the first check: a failed check returns from the function at once and
        // would leave the broken folder set for later rows. A null value means the variable was
        // not set, so it is removed again.
        before.isNull() ? qunsetenv("LD_LIBRARY_PATH") : qputenv("LD_LIBRARY_PATH", before);

        const QString out = lines.join('\n');
        QCOMPARE(session.ExitCode(), 1);
        const QStringList failed = ctlrun::linesWith(
            lines, "ERROR: The ZIP compressor cannot start: libzip.so.4 cannot be loaded: ");
        QVERIFY2(failed.size() == 1 && failed.first().contains(fake), qPrintable(out));
        // One error for two source files, also with an archive per file: the run stops instead of
        // failing once for each.
        QVERIFY2(ctlrun::linesWith(lines, "ERROR").size() == 1, qPrintable(out));
        QVERIFY2(ctlrun::linesWith(lines, "Creating archive file").isEmpty(), qPrintable(out));
        // Folders are listed as well, which filesIn() would not do, so an empty "sub" made by the
        // run would show.
        QCOMPARE(QDir(dst()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"kept.txt"});
        QCOMPARE(read(dst() + "kept.txt"), QByteArray("from before"));
    }
};

// No display is needed, but the application object is: ctlrun::program() finds brackenholdctl
// beside the test through it.
QTEST_GUILESS_MAIN(TestCtlZip)
#include "tst_ctlzip.moc"
