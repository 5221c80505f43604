// Whole task runs that compress and encrypt: the runner with the built-in ZIP compressor, an
// external archiver and an external encryptor, on real folders.
#include "tst_runner_fixture.h"

#include "backup/config/Settings.h"

#include <QProcess>
#include <QtTest>

namespace {

// Runs whole backup tasks with compression and encryption on real folders, then undoes the layers
// with openssl and 7z and compares the result with the sources. Each test calls fresh() first,
// which moves m_root to a new numbered folder that src() and dst() are derived from. It then
// writes sources, configures a task and inspects both the run's log lines and the destination
// tree. A second test runs the same task twice to see that only the unchanged file is skipped.
int RunTool(const QStringList &argv, const QString &dir = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(argv.value(0), argv.mid(1));
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// One temporary home serves the whole class, and the numbered case folders keep the destination of
// one run from affecting the next.
class TestExternalRun : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    TRecordingAlerts m_alerts;
    QString m_root;
    int m_case = 0;

    // Must come before src() and dst() are used, since both build on m_root. The first call gives
    // case1; only its src folder is created, and dst is left to the run.
    QString fresh()
    {
        m_root = m_home.path() + QStringLiteral("/case%1").arg(++m_case);
        QDir().mkpath(m_root + QStringLiteral("/src"));
        return m_root;
    }
    QString src() const { return m_root + QStringLiteral("/src/"); }
    QString dst() const { return m_root + QStringLiteral("/dst/"); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/state")));
        // The sink is a plain pointer to a member, so cleanupTestCase resets it before this object
        // goes away.
        SetAlertSink(&m_alerts);
        Settings().DisallowSimultaneousBackup = false;
    }
    void cleanupTestCase() { SetAlertSink(nullptr); }

    void compressingRuns_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("separate");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("one built-in archive") << "BUILTIN" << false << false << QStringList{"all.zip"};
        // Encryption replaces the archive's extension instead of adding one: all.zip is stored as
        // all.enc, and a.txt.zip as a.txt.enc.
        QTest::newRow("one built-in archive, encrypted")
            << "BUILTIN" << false << true << QStringList{"all.enc"};
        QTest::newRow("7-Zip per file")
            << "7-Zip" << true << false << QStringList{"-d $(x).txt.7z", "a.txt.7z", "sub/b.txt.7z"};
        QTest::newRow("built-in per file, encrypted")
            << "BUILTIN" << true << true << QStringList{"-d $(x).txt.enc", "a.txt.enc", "sub/b.txt.enc"};
    }
    void compressingRuns()
    {
        QFETCH(QString, type);
        QFETCH(bool, separate);
        QFETCH(bool, encrypt);
        QFETCH(QStringList, stored);
        fresh();
        writeFile(src() + "a.txt", "alpha");
        writeFile(src() + "sub/b.txt", QByteArray("beta").repeated(1000));
        // A name that looks like an option and holds a command substitution must pass through the
        // whole run unchanged.
        writeFile(src() + "-d $(x).txt", "dash");
        auto task = makeTask({src()}, dst());
        task->CompressUse = true;
        task->CompressType = type;
        task->CompressSeparate = separate;
        // Matters only for the single archive; with CompressSeparate the stored names come from
        // the source files.
        task->CompressFilename = "all.zip";
        task->CompressPassword = "zip pw";
        task->CryptUse = encrypt;
        task->CryptType = "RC4 (128 Bit)"; // not offered any more: falls back to AES-256
        task->CryptPassword = "enc pw";
        const TRunOutcome out = runTask(*task);
        QVERIFY(out.finished);
        QVERIFY2(!out.has("ERROR"), qPrintable(out.lines.join('\n')));
        QStringList tree = treeOf(dst());
        // The task's index lies beside the archives but is not one of them, so it is left out of
        // the comparison.
        tree.removeAll(task->IndexFileName());
        QCOMPARE(tree, stored);

        // Undo each layer with the tools a user has, and compare with the sources.
        const QString x = m_root + "/x/";
        QDir().mkpath(x);
        for (const QString &s : stored) {
            QString archive = dst() + s;
            if (encrypt) {
                // Only the last extension is dropped and folders are ignored: sub/b.txt.enc
                // becomes b.txt.zip directly in x.
                const QString plain = x + QFileInfo(s).completeBaseName() + ".zip";
                // openssl reads the password from the environment through -pass env:, which keeps
                // it off the command line.
                qputenv("BRACKENHOLD_PASSWORD", "enc pw");
                QCOMPARE(RunTool({"openssl", "enc", "-d", "-aes-256-cbc", "-pbkdf2", "-in", archive, "-out",
                                  plain, "-pass", "env:BRACKENHOLD_PASSWORD"}),
                         0);
                qunsetenv("BRACKENHOLD_PASSWORD");
                archive = plain;
            }
            // 7z opens both the ZIP and the 7z archives, so one command serves all rows. "-pzip
            // pw" is a single argument carrying the password "zip pw".
            QCOMPARE(RunTool({"7z", "x", "-y", "-pzip pw", "-o" + x, archive}), 0);
        }
        // Per-file archives hold bare names, so b.txt lands directly in x; the single archive
        // keeps the sub folder.
        QCOMPARE(readFile(x + (separate ? "" : "sub/") + "b.txt"), QByteArray("beta").repeated(1000));
        QCOMPARE(readFile(x + "a.txt"), QByteArray("alpha"));
        QCOMPARE(readFile(x + "-d $(x).txt"), QByteArray("dash"));
    }

    void unchangedFileSkippedThroughIndex()
    {
        fresh();
        writeFile(src() + "a.txt", "alpha");
        writeFile(src() + "b.txt", "beta");
        auto task = makeTask({src()}, dst());
        task->CompressUse = true;
        task->CompressSeparate = true;
        QVERIFY(runTask(*task).finished);
        // New content and another value for the time argument make b.txt differ from what the
        // first run stored; a.txt is left alone.
        writeFile(src() + "b.txt", "beta changed", 10);
        const TRunOutcome second = runTask(*task);
        QVERIFY(second.finished);
        // The exact count shows that b.txt was not skipped too; the next check shows that the one
        // skipped file is a.txt.
        QCOMPARE(second.count("Skipping unchanged"), 1);
        QVERIFY(second.has("Skipping unchanged \"" + src() + "a.txt\""));
        QVERIFY(QFile::exists(dst() + "b.txt.zip"));
    }
};

QTEST_GUILESS_MAIN(TestExternalRun)
#include "tst_external_run.moc"
