// brackenholdctl run as cron and shell users run it: its exit status, the alerts it raises,
// the logs it leaves alone, user-defined archivers, the locale's names in folder variables,
// and what it says without an audio device.
#include "../alerts/SmtpPeer.h"
#include "tests/BuiltPrograms.h"

#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/execution/IndexFile.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <functional>
#include <sys/stat.h>

namespace {

using Outcome = testkit::ProgramOutcome;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestCtlRun : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_store;
    SmtpPeer m_smtp;

    QString bin(const char *name) const { return testkit::builtProgram(name); }
    QString path(const QString &rel) const { return m_dir.filePath(rel); }

    // No sound server here: a sound that is due is not played, and the program says so.
    QProcessEnvironment env() const { return testkit::privateEnvironment(m_dir.path()); }

    Outcome ctl(const QStringList &args, const QProcessEnvironment &environment)
    {
        return testkit::runProgram(bin("brackenholdctl"),
                                   QStringList{QStringLiteral("--registry"), m_store} + args, environment,
                                   QByteArray(), 60000, path(QStringLiteral("cwd")));
    }
    Outcome ctl(const QStringList &args) { return ctl(args, env()); }

    // A task made as the task dialog makes one, changed by `edit`, saved into the test store.
    QString addTask(const QString &name, const std::function<void(TTask &)> &edit)
    {
        platform::RegistryStore store(m_store);
        TSafeRegistry reg(&store);
        TMainData data(&reg);
        data.LoadAll();
        TTask *t = data.CreateTask(QString());
        t->Name = name;
        t->Schedules.clear();
        edit(*t);
        return data.SaveAll() ? t->ID : QString();
    }

private slots:
    // Nothing a run does lands in the folder it was started from.
    void cleanupTestCase()
    {
        const QStringList left = QDir(path(QStringLiteral("cwd")))
                                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    void initTestCase()
    {
        QVERIFY(QFile::exists(bin("brackenholdctl")));
        qputenv("BH_TEST_DATA", QByteArray(BH_SOURCE_DIR) + "/tests/backup/alerts");
        QVERIFY(m_smtp.Start());
        m_store = path(QStringLiteral("registry.db"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("cwd"))));
        platform::RegistryStore::setDefaultPath(m_store);
        Settings().ResetToDefaults();
        Settings().EmailSmtpServer = QStringLiteral("127.0.0.1");
        Settings().EmailSmtpServerPort = m_smtp.Port();
        Settings().EmailFrom = QStringLiteral("brackenhold@example.org");
        QString error;
        QVERIFY2(SaveSettings(&error), qPrintable(error));
    }

    // A run that logs a copy error ends with status 1, mails the error, and says once that no
    // sound can be played (the error sound is on): cron users learn of failures.
    void errorsGiveStatusOneAndAlerts()
    {
        writeFile(path(QStringLiteral("err/src/a.txt")), "a");
        writeFile(path(QStringLiteral("err/src/b.txt")), "b");
        writeFile(path(QStringLiteral("err/src/c.txt")), "c");
        QDir().mkpath(path(QStringLiteral("err/dst/b.txt/blocked"))); // a folder where a copy goes
        QDir().mkpath(path(QStringLiteral("err/dst/c.txt/blocked")));
        const QString id = addTask(QStringLiteral("Copy with errors"), [&](TTask &t) {
            t.SourceFolders.push_back({path(QStringLiteral("err/src/")), true, {}});
            t.DestLocal = path(QStringLiteral("err/dst/"));
            t.EventAlertsUseDefault = false;
            t.ScheduledAlerts.ErrorEmailUse = true;
            t.ScheduledAlerts.ErrorEmail = QStringLiteral("ops@example.org");
            t.ScheduledAlerts.ErrorSound = true;
            t.ScheduledAlerts.ErrorSoundFile = QStringLiteral("Media/Male Voice/MaleError.wav");
        });
        QVERIFY(!id.isEmpty());
        const int mailsBefore = int(m_smtp.Messages().size());
        const Outcome o = ctl({QStringLiteral("run"), id});
        QVERIFY2(o.out.contains("ERROR: "), o.out.constData());
        QVERIFY2(o.out.contains(": Task finished."), o.out.constData());
        QCOMPARE(o.rc, 1);
        QVERIFY(QFile::exists(path(QStringLiteral("err/dst/a.txt"))));
        QTRY_COMPARE_WITH_TIMEOUT(int(m_smtp.Messages().size()), mailsBefore + 2,
                                  10000); // one per error line
        QVERIFY(m_smtp.Messages()
                    .last()
                    .value(QStringLiteral("body"))
                    .toString()
                    .contains(QStringLiteral("ERROR")));
        QCOMPARE(o.err.count("no audio device"), 1);
        QVERIFY2(!o.err.contains("PulseAudio") && !o.err.contains("QEventLoop"), o.err.constData());

        // The same task without the blocked targets finishes cleanly: status 0.
        QDir(path(QStringLiteral("err/dst/b.txt"))).removeRecursively();
        QDir(path(QStringLiteral("err/dst/c.txt"))).removeRecursively();
        const Outcome clean = ctl({QStringLiteral("run"), id});
        QVERIFY2(clean.rc == 0, clean.out.constData());
        QVERIFY(clean.err.isEmpty());
    }

    // brackenholdctl appends to the log, even with a size limit of 0 ("empty at program
    // start"), and listing tasks touches no log; the long-running program empties it as it starts.
    void logsEmptiedOnlyByTheProgramStart()
    {
        const QString log = path(QStringLiteral("logs/shared.log"));
        writeFile(log, "history of earlier runs\r\n");
        writeFile(path(QStringLiteral("log/src/f.txt")), "f");
        const QString id = addTask(QStringLiteral("Logged"), [&](TTask &t) {
            t.SourceFolders.push_back({path(QStringLiteral("log/src/")), true, {}});
            t.DestLocal = path(QStringLiteral("log/dst/"));
            t.LogUseDefault = false;
            t.LogFileName = log;
            t.LogMaxSize = 0;
        });
        QCOMPARE(ctl({QStringLiteral("list")}).rc, 0);
        auto read = [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QCOMPARE(read(), QByteArray("history of earlier runs\r\n"));
        QCOMPARE(ctl({QStringLiteral("run"), id}).rc, 0);
        const QByteArray after = read();
        QVERIFY(after.startsWith("history of earlier runs\r\n"));
        QVERIFY(after.contains("Task finished."));

        QProcess instance;
        instance.setProcessEnvironment(env());
        instance.start(bin("brackenhold"), {QStringLiteral("--headless"), QStringLiteral("--registry"),
                                            m_store, QStringLiteral("/EXITNOW")});
        QVERIFY(instance.waitForFinished(30000));
        QCOMPARE(read(), QByteArray());
    }

    // An archiver row of the user's own, imported with a settings script, is the one a task
    // naming it runs, and survives the run's save and an export.
    void userArchiverIsUsed()
    {
        const QString script = path(QStringLiteral("mytar.reg"));
        const QString tarCommand =
            QStringLiteral("tar --force-local --null --verbatim-files-from --no-recursion -cf %%A -T %%LZ");
        writeFile(
            script,
            QStringLiteral(
                "REGEDIT4\r\n\r\n"
                "[HKEY_CURRENT_USER\\Software\\Zelvanto\\Brackenhold\\1.0\\External Compressors\\MyTar]\r\n"
                "\"Name\"=\"MyTar\"\r\n"
                "\"Extract\"=\"tar --force-local -xf %%A\"\r\n"
                "\"AddFiles\"=\"%1\"\r\n"
                "\"AddFilesAndFolders\"=\"%1\"\r\n"
                "\"AllFilesMask\"=\"*\"\r\n"
                "\"ArchiveExtension\"=\"mytar\"\r\n")
                .arg(tarCommand)
                .toUtf8());
        const Outcome imported = ctl({QStringLiteral("import"), script});
        QVERIFY2(imported.rc == 0, imported.err.constData());
        writeFile(path(QStringLiteral("arc/src/one.txt")), "one");
        writeFile(path(QStringLiteral("arc/src/two.txt")), "two");
        const QString id = addTask(QStringLiteral("Archived"), [&](TTask &t) {
            t.SourceFolders.push_back({path(QStringLiteral("arc/src/")), true, {}});
            t.DestLocal = path(QStringLiteral("arc/dst/"));
            t.CompressUse = true;
            t.CompressType = QStringLiteral("MyTar");
            t.CompressFilename = QStringLiteral("all.mytar");
        });
        const Outcome run = ctl({QStringLiteral("run"), id});
        QVERIFY2(run.rc == 0, run.out.constData());
        const QString archive = path(QStringLiteral("arc/dst/all.mytar"));
        QVERIFY2(QFile::exists(archive), run.out.constData());
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-tf"), archive});
        QVERIFY(tar.waitForFinished(10000));
        const QByteArray listing = tar.readAllStandardOutput();
        QVERIFY2(listing.contains("one.txt") && listing.contains("two.txt"), listing.constData());

        const QString exported = path(QStringLiteral("export.reg"));
        QCOMPARE(ctl({QStringLiteral("export"), exported}).rc, 0);
        QFile f(exported);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("External Compressors\\MyTar]"));
        QVERIFY(text.contains("\"ArchiveExtension\"=\"mytar\""));
    }

    // Sparse files (disk images, databases) keep their holes in the copy, and every byte.
    void sparseFilesStaySparse()
    {
        const QString src = path(QStringLiteral("sparse/src/"));
        QDir().mkpath(src);
        struct Case
        {
            const char *name;
            qint64 size;
            QList<QPair<qint64, QByteArray>> data;
        };
        const QList<Case> cases{
            {"image.img", 96 << 20, {{0, "boot"}, {40 << 20, "middle"}, {(96 << 20) - 3, "end"}}},
            {"holes-only.img", 8 << 20, {}},
            {"tail-hole.db", 16 << 20, {{4096, QByteArray(70000, 'd')}}}};
        for (const Case &c : cases) {
            QFile f(src + QLatin1String(c.name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(c.size));
            for (const auto &[at, bytes] : c.data) {
                QVERIFY(f.seek(at));
                f.write(bytes);
            }
        }
        const QString id = addTask(QStringLiteral("Images"), [&](TTask &t) {
            t.SourceFolders.push_back({src, true, {}});
            t.DestLocal = path(QStringLiteral("sparse/dst/"));
        });
        const Outcome o = ctl({QStringLiteral("run"), id});
        QVERIFY2(o.rc == 0, o.out.constData());
        for (const Case &c : cases) {
            const QString from = src + QLatin1String(c.name);
            const QString to = path(QStringLiteral("sparse/dst/")) + QLatin1String(c.name);
            QFile a(from), b(to);
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QCOMPARE(b.size(), c.size);
            QVERIFY2(a.readAll() == b.readAll(), c.name);
            struct stat sa, sb;
            QVERIFY(::stat(QFile::encodeName(from).constData(), &sa) == 0
                    && ::stat(QFile::encodeName(to).constData(), &sb) == 0);
            QVERIFY2(sb.st_blocks <= sa.st_blocks + 16, c.name); // no holes filled in
        }
    }

    // Folder-name variables use the user's locale for month and day names.
    void localeNamesInVariables()
    {
        writeFile(path(QStringLiteral("loc/src/x.txt")), "x");
        const QString id = addTask(QStringLiteral("Weekday"), [&](TTask &t) {
            t.SourceFolders.push_back({path(QStringLiteral("loc/src/")), true, {}});
            t.DestLocal = path(QStringLiteral("loc/dst/%WeekDayString%/"));
        });
        QProcessEnvironment german = env();
        german.remove(QStringLiteral("LC_ALL"));
        german.remove(QStringLiteral("LC_TIME"));
        german.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        const QDate today = QDate::currentDate();
        const Outcome o = ctl({QStringLiteral("run"), id}, german);
        QVERIFY2(o.rc == 0, o.out.constData());
        // Around midnight the run may have taken the next day's name.
        const QLocale de(QLocale::German);
        const QStringList names{de.dayName(today.dayOfWeek()), de.dayName(today.addDays(1).dayOfWeek())};
        const QStringList made =
            QDir(path(QStringLiteral("loc/dst"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(made.size(), 1);
        QVERIFY2(names.contains(made.first()), qPrintable(made.first()));
    }

    // Two processes never run one task at once: while one process copies (slowly, under a
    // rate limit), a brackenholdctl run of the same task is refused with a warning and status 1
    // and copies nothing; the first run ends cleanly. The first is another brackenholdctl run,
    // or the running instance started on the task with /RUNTASKBYID.
    void secondProcessRunningTheSameTaskIsRefused_data()
    {
        QTest::addColumn<bool>("instance");
        QTest::newRow("beside brackenholdctl run") << false;
        QTest::newRow("beside the running instance") << true;
    }

    void secondProcessRunningTheSameTaskIsRefused()
    {
        QFETCH(bool, instance);
        const QString base = instance ? QStringLiteral("lock-instance/") : QStringLiteral("lock/");
        writeFile(path(base + QStringLiteral("src/big.bin")), QByteArray(400 * 1024, 'x'));
        const QString id = addTask(QStringLiteral("Slow copy ") + base, [&](TTask &t) {
            t.SourceFolders.push_back({path(base + QStringLiteral("src/")), true, {}});
            t.DestLocal = path(base + QStringLiteral("dst/"));
            t.BandwidthUseDefault = false;
            t.BandwidthUse = true;
            t.BandwidthMeasureKind = bmkKBits;
            t.BandwidthValue = 800; // 100 KB a second: the copy takes seconds
        });
        QVERIFY(!id.isEmpty());
        QProcess first;
        first.setProcessEnvironment(env());
        if (instance)
            first.start(bin("brackenhold"),
                        {QStringLiteral("--headless"), QStringLiteral("--registry"), m_store,
                         QStringLiteral("/RUNTASKBYID=") + id, QStringLiteral("/EXITWHENIDLE")});
        else
            first.start(bin("brackenholdctl"),
                        {QStringLiteral("--registry"), m_store, QStringLiteral("run"), id});
        QVERIFY(first.waitForStarted());
        // The first run holds the task once it holds the task's lock file.
        const QString lock = path(QStringLiteral("state/")) + QStringLiteral("brackenhold/locks/") + id
                             + QStringLiteral(".lock");
        // Read from the kernel's table of locks: a probe that took the lock itself would make the
        // run it watches find its task locked.
        const auto locked = [&] {
            struct stat st;
            if (::stat(QFile::encodeName(lock).constData(), &st) != 0)
                return false;
            QFile locks(QStringLiteral("/proc/locks"));
            if (!locks.open(QIODevice::ReadOnly))
                return false;
            const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino)) + ' ';
            for (const QByteArray &line : locks.readAll().split('\n'))
                if (line.contains("FLOCK") && line.contains(inode))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(locked() || first.state() != QProcess::Running, 60000);
        QVERIFY2(first.state() == QProcess::Running && locked(),
                 (first.readAllStandardOutput() + first.readAllStandardError()).constData());
        const Outcome second = ctl({QStringLiteral("run"), id});
        QCOMPARE(second.rc, 1);
        QVERIFY2(second.out.contains("Already running in another process."), second.out.constData());
        QVERIFY2(!second.out.contains("big.bin"), second.out.constData());
        QVERIFY(first.state() == QProcess::Running); // the refusal came while the first still copied
        const QString copy = path(base + QStringLiteral("dst/big.bin"));
        if (instance) {
            // The instance stays until it is told to end (idle exit takes minutes).
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(copy).size(), qint64(400 * 1024), 60000);
            ::kill(pid_t(first.processId()), SIGTERM);
        }
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(QFileInfo(copy).size(), qint64(400 * 1024));
        // The lock goes with the run: the task runs again afterwards.
        QCOMPARE(ctl({QStringLiteral("run"), id}).rc, 0);
    }

    // The index forgets files that are gone from the source and the destination of a folder
    // the run listed; files still at either side keep their records.
    void indexDropsRecordsOfVanishedFiles()
    {
        const QString src = path(QStringLiteral("idx/src/")), dst = path(QStringLiteral("idx/dst/"));
        for (const char *name :
             {"gone.txt", "kept.txt", "onlydest.txt", "sub/gone2.txt", "sub/kept2.txt", "skip.log"})
            writeFile(src + QLatin1String(name), name);
        const QString id = addTask(QStringLiteral("Indexed"), [&](TTask &t) {
            t.SourceFolders.push_back({src, true, {}});
            t.DestLocal = dst;
            t.DisableIndexFiles = false;
            t.DeleteKind = adkLeave;
        });
        QVERIFY(!id.isEmpty());
        QCOMPARE(ctl({QStringLiteral("run"), id}).rc, 0);
        for (const char *name : {"gone.txt", "sub/gone2.txt"}) {
            QVERIFY(QFile::remove(src + QLatin1String(name)));
            QVERIFY(QFile::remove(dst + QLatin1String(name)));
        }
        QVERIFY(QFile::remove(src + QStringLiteral("onlydest.txt")));
        QVERIFY(QFile::remove(dst + QStringLiteral("skip.log"))); // the source is still there
        QCOMPARE(ctl({QStringLiteral("run"), id}).rc, 0);

        TIndexList index;
        QCOMPARE(ReadIndexFile(dst + id + QStringLiteral(".idx"), index), TIndexReadResult::Loaded);
        for (const char *name : {"gone.txt", "sub/gone2.txt"})
            QVERIFY2(!index.Find(dst + QLatin1String(name)), name);
        for (const char *name : {"kept.txt", "onlydest.txt", "sub/kept2.txt", "skip.log"})
            QVERIFY2(index.Find(dst + QLatin1String(name)), name);
    }
};

QTEST_GUILESS_MAIN(TestCtlRun)
#include "tst_ctlrun.moc"
