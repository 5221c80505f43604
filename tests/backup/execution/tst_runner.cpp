// End-to-end runs of the task runner on real folders: copy rules, flows, deletions carried by
// the index files, stop and the run queue.
#include "tst_runner_fixture.h"

#include "backup/config/Settings.h"
#include "backup/execution/FileUtils.h"
#include "backup/execution/IndexFile.h"

#include <QProcess>
#include <QtTest>

// A test starts with fresh(), fills src() and sometimes dst(), and hands a task from makeTask to
// runTask. It then checks the returned log lines and the files on disk. Later runs in the same
// test reuse the task and its folders, so they see the index the earlier run saved. The alert sink
// and the program settings are shared by all tests, which is why init() resets them.
class TestRunner : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    // Stands in for the user: it keeps the alerts raised in `asked` and answers them from
    // `answers`. SetAlertSink gets its address, so it has to be detached before this object goes
    // away.
    TRecordingAlerts m_alerts;
    QString m_root;
    int m_case = 0;

    // A fresh folder per case: <root>/<n>/{src,dst}.
    QString fresh()
    {
        // Only src is made here. The destination stays absent until a test or a run makes it, and
        // destinationKindsWithoutStorage relies on that.
        m_root = m_home.path() + QStringLiteral("/case%1").arg(++m_case);
        QDir().mkpath(m_root + QStringLiteral("/src"));
        return m_root;
    }
    // Valid only after fresh() has set m_root. Both paths end in a slash, so tests append relative
    // names directly.
    QString src() const { return m_root + QStringLiteral("/src/"); }
    QString dst() const { return m_root + QStringLiteral("/dst/"); }

private slots:
    void initTestCase()
    {
        // Keeps the runs' state and data out of the real home folder, and has to be set before the
        // first run. The trash also ends up below the data folder, where obsoleteFiles looks for
        // it.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/state")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
        SetAlertSink(&m_alerts);
    }
    // Runs before each test and each data row, so an answer such as arStop set by one case cannot
    // end the run of the next.
    void init()
    {
        m_alerts.answers.clear();
        m_alerts.asked.clear();
        m_alerts.silent.clear();
        // A program-wide setting that runQueue turns on; left on, it would make later runs use the
        // queue too.
        Settings().DisallowSimultaneousBackup = false;
    }
    void cleanupTestCase() { SetAlertSink(nullptr); }

    void backupTwoSources_data()
    {
        QTest::addColumn<bool>("keepStructure");
        QTest::newRow("into one folder") << false;
        QTest::newRow("keeping the source paths") << true;
    }
    void backupTwoSources()
    {
        QFETCH(bool, keepStructure);
        fresh();
        const QString s1 = m_root + QStringLiteral("/one/"), s2 = m_root + QStringLiteral("/two/");
        writeFile(s1 + QStringLiteral("a.txt"), "A");
        writeFile(s1 + QStringLiteral("sub/b.txt"), "B");
        writeFile(s2 + QStringLiteral("c.txt"), "C");
        auto task = makeTask({s1, s2}, dst());
        task->KeepStructureFromRoot = keepStructure;
        TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        // Dropping the leading slash turns the absolute source path into one relative to the
        // destination: a source /x/one/ is stored below dst() + "x/one/". Without the option both
        // sources share the destination's top level.
        const QString d1 = keepStructure ? dst() + s1.mid(1) : dst();
        const QString d2 = keepStructure ? dst() + s2.mid(1) : dst();
        QCOMPARE(readFile(d1 + QStringLiteral("a.txt")), QByteArray("A"));
        QCOMPARE(readFile(d1 + QStringLiteral("sub/b.txt")), QByteArray("B"));
        QCOMPARE(readFile(d2 + QStringLiteral("c.txt")), QByteArray("C"));
        // The folders are the two sources and "sub"; the three files hold one byte each.
        QVERIFY(r.has(QStringLiteral("Log summary: 3 folders; 3 files, 3 bytes, 0 errors, 0 warnings.")));
        QVERIFY(QFileInfo::exists(dst() + task->IndexFileName()));

        // A second run finds everything unchanged through the index.
        r = runTask(*task);
        QVERIFY(r.has(QStringLiteral("Index file loaded (3 records).")));
        QCOMPARE(r.count(QStringLiteral("Skipping unchanged")), 3);
        // The pattern includes the opening quote, so it counts ordinary copy lines and not others
        // such as "Copying in use file".
        QCOMPARE(r.count(QStringLiteral("Copying \"")), 0);
    }

    void copyRules_data()
    {
        QTest::addColumn<QByteArray>("source");
        // The larger age is the older file: 100 against 1000 makes the source the newer one.
        QTest::addColumn<int>("sourceAge");
        QTest::addColumn<QByteArray>("dest");
        QTest::addColumn<int>("destAge");
        QTest::addColumn<int>("options"); // 1 overwrite newer, 2 no overwrite when bigger, 4 copy empty
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("line");
        QTest::newRow("source newer") << QByteArray("new") << 100 << QByteArray("old") << 1000 << 0
                                      << QByteArray("new") << "Copying \"";
        QTest::newRow("destination newer") << QByteArray("new") << 1000 << QByteArray("old") << 100 << 0
                                           << QByteArray("old") << "WARNING: Skipping older file";
        QTest::newRow("destination newer, overwrite option")
            << QByteArray("new") << 1000 << QByteArray("old") << 100 << 1 << QByteArray("new")
            << "WARNING: Overwriting newer destination file";
        // Both sides are three bytes long but differ in content, and the old content is expected
        // to stay. This pins down that the decision goes by date and size and not by reading the
        // files.
        QTest::newRow("equal dates and sizes") << QByteArray("xyz") << 500 << QByteArray("abc") << 500 << 0
                                               << QByteArray("abc") << "Skipping unchanged";
        // Six bytes against one at the same date: the smaller destination is taken as incomplete
        // and replaced. The next row sets option 2 and keeps it.
        QTest::newRow("equal dates, smaller destination")
            << QByteArray("longer") << 500 << QByteArray("x") << 500 << 0 << QByteArray("longer")
            << "Modification dates are equal, but according";
        QTest::newRow("equal dates, smaller destination kept")
            << QByteArray("longer") << 500 << QByteArray("x") << 500 << 2 << QByteArray("x")
            << "WARNING: Skipping file";
        // The source is newer here, so by date alone it would be copied. The rule for empty
        // sources comes first and keeps the existing data from being replaced by nothing.
        QTest::newRow("empty source skipped") << QByteArray() << 100 << QByteArray("data") << 1000 << 0
                                              << QByteArray("data") << "Skipping copying empty source file";
        QTest::newRow("empty source copied") << QByteArray() << 100 << QByteArray("data") << 1000 << 4
                                             << QByteArray() << "Copying empty source file";
    }
    void copyRules()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, sourceAge);
        QFETCH(QByteArray, dest);
        QFETCH(int, destAge);
        QFETCH(int, options);
        QFETCH(QByteArray, expected);
        QFETCH(QString, line);
        fresh();
        writeFile(src() + QStringLiteral("f.txt"), source, sourceAge);
        writeFile(dst() + QStringLiteral("f.txt"), dest, destAge);
        auto task = makeTask({src()}, dst());
        task->BackupOverwriteNeverDestination = options & 1;
        // This bit works the other way round from the two beside it: the task's option is on by
        // default in these rows, and a value of 2 turns it off.
        task->OptionsDontSkipIfDateEqButSrcBiggerDst = !(options & 2);
        task->CopyIfSourceLengthIsZero = options & 4;
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        QCOMPARE(readFile(dst() + QStringLiteral("f.txt")), expected);
        QVERIFY2(r.has(line), qPrintable(r.lines.join(QLatin1Char('\n'))));
    }

    void inUseSource_data()
    {
        QTest::addColumn<bool>("copyInUse");
        QTest::newRow("skipped") << false;
        QTest::newRow("copied") << true;
    }
    void inUseSource()
    {
        QFETCH(bool, copyInUse);
        fresh();
        const QString file = src() + QStringLiteral("locked.txt");
        writeFile(file, "data");
        // An older copy from an earlier run is in the destination.
        QDir().mkpath(dst());
        // Older than the source by the date set below, so a copy is due in both rows and only the
        // lock can hold it back.
        writeFile(dst() + QStringLiteral("locked.txt"), "older and longer");
        QFile old(dst() + QStringLiteral("locked.txt"));
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        old.close();
        QProcess holder;
        // The -o option closes the lock's descriptor before sleep is started, so flock alone holds
        // the lock and killing it is enough to release it. The 20 seconds only have to outlast the
        // first run.
        holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), file,
                                               QStringLiteral("sleep"), QStringLiteral("20")});
        QVERIFY(holder.waitForStarted());
        // A started process need not hold its lock yet, so the test waits until the lock can be
        // seen. Otherwise the run could find the file free.
        QTRY_VERIFY(FileInUse(file));
        auto task = makeTask({src()}, dst());
        task->BackupCopyInUseFiles = copyInUse;
        const TRunOutcome r = runTask(*task);
        // Ends the holder before the checks, so a failing one leaves no process behind, and waits
        // for it, so that the lock is gone before the second run.
        holder.kill();
        holder.waitForFinished();
        QVERIFY(r.finished);
        QCOMPARE(readFile(dst() + QStringLiteral("locked.txt")),
                 QByteArray(copyInUse ? "data" : "older and longer"));
        QVERIFY(r.has(copyInUse ? QStringLiteral("Copying in use file")
                                : QStringLiteral("Skipping in use file")));
        // A file left out while in use is taken up by the next run, though it has not changed.
        const TRunOutcome again = runTask(*task);
        QVERIFY(again.finished);
        QCOMPARE(readFile(dst() + QStringLiteral("locked.txt")), QByteArray("data"));
        // The line is expected only where the first run already made the copy. In the other row
        // the second run copies the file, so nothing is skipped.
        QCOMPARE(again.has(QStringLiteral("Skipping unchanged")), copyInUse);
    }

    void verifiesByCrc()
    {
        fresh();
        writeFile(src() + QStringLiteral("v.bin"), QByteArray(300000, 'v'));
        auto task = makeTask({src()}, dst());
        task->BackupCompareAfterCopy = true;
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        QVERIFY(!r.has(QStringLiteral("CRC32 are different")));
        // Compares the two files apart from the run, so the test does not depend only on the run's
        // own verification staying silent.
        QVERIFY(SameCrc(src() + QStringLiteral("v.bin"), dst() + QStringLiteral("v.bin")));
    }

    void obsoleteFiles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("expectedLine");
        QTest::newRow("leave") << int(adkLeave) << QString() << QString();
        QTest::newRow("delete") << int(adkDelete) << QString() << "Deleting obsolete file";
        QTest::newRow("trash") << int(adkDeleteRecycle) << QString() << "to Recycle Bin.";
        QTest::newRow("obsolete copy in place")
            << int(adkMoveSameFolder) << QString() << "Saving obsolete file";
        QTest::newRow("obsolete copy in archive")
            << int(adkMoveArcFolder) << QStringLiteral("arc") << "Saving obsolete file";
        // The folder is a single blank, not an empty string, so this row shows that a name made
        // only of blanks is turned down as well.
        QTest::newRow("blank archive folder")
            << int(adkMoveArcFolder) << QStringLiteral(" ") << "Invalid obsolete files archive folder";
    }
    void obsoleteFiles()
    {
        QFETCH(int, kind);
        QFETCH(QString, archive);
        QFETCH(QString, expectedLine);
        fresh();
        writeFile(src() + QStringLiteral("keep.txt"), "K");
        writeFile(src() + QStringLiteral("sub/deep/gone.txt"), "G");
        auto task = makeTask({src()}, dst());
        task->DeleteKind = TDeleteKind(kind);
        // "arc" is only a marker: the case folder is not known yet when the rows are made, so the
        // real path is put in here. Other values go to the task unchanged.
        task->ArchiveFolder = archive == QLatin1String("arc") ? m_root + QStringLiteral("/arc") : archive;
        // The first run stores both files and records them in the index. Only through that record
        // can the second run tell that gone.txt is obsolete.
        QVERIFY(runTask(*task).finished);
        QFile::remove(src() + QStringLiteral("sub/deep/gone.txt"));
        const TRunOutcome r = runTask(*task);
        const QString gone = dst() + QStringLiteral("sub/deep/gone.txt");
        QCOMPARE(readFile(dst() + QStringLiteral("keep.txt")), QByteArray("K"));
        if (!expectedLine.isEmpty())
            QVERIFY2(r.has(expectedLine), qPrintable(r.lines.join(QLatin1Char('\n'))));
        switch (kind) {
        case adkLeave: QVERIFY(QFileInfo::exists(gone)); break;
        case adkDelete:
            QVERIFY(!QFileInfo::exists(gone));
            QVERIFY(!QFileInfo::exists(dst() + QStringLiteral("sub"))); // emptied folders go
            QVERIFY(QFileInfo::exists(dst()));                          // the base stays
            break;
        case adkDeleteRecycle:
            QVERIFY(!QFileInfo::exists(gone));
            // The trash may have to store the file under a changed name if one like it is already
            // there, so names that merely start with gone.txt are accepted too.
            QVERIFY(QFileInfo::exists(m_home.path() + QStringLiteral("/data/Trash/files/gone.txt"))
                    || !QDir(m_home.path() + QStringLiteral("/data/Trash/files"))
                            .entryList({QStringLiteral("gone.txt*")})
                            .isEmpty());
            break;
        case adkMoveSameFolder: {
            QVERIFY(!QFileInfo::exists(gone));
            // The file is renamed beside its old place, which also keeps "sub/deep" from being
            // emptied and removed. The wildcard covers the part of the name that changes from run
            // to run.
            const QStringList copies = QDir(dst() + QStringLiteral("sub/deep"))
                                           .entryList({QStringLiteral("gone (Obsolete *).txt")}, QDir::Files);
            QCOMPARE(copies.size(), 1);
            break;
        }
        case adkMoveArcFolder:
            if (archive == QLatin1String("arc")) {
                QVERIFY(!QFileInfo::exists(gone));
                QCOMPARE(QDir(m_root + QStringLiteral("/arc")).entryList(QDir::Files).size(), 1);
            } else {
                // A blank archive folder is invalid: the run stops and nothing moves anywhere.
                QVERIFY(r.aborted);
                QVERIFY(QFileInfo::exists(gone));
            }
            break;
        }
    }

    // An unreadable or vanished source never turns the destination obsolete.
    void missingSourceKeepsDestination()
    {
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        writeFile(src() + QStringLiteral("b/c.txt"), "C");
        auto task = makeTask({src()}, dst());
        task->DeleteKind = adkDelete;
        QVERIFY(runTask(*task).finished);
        // Renaming the folder makes the source vanish as a whole while the destination and its
        // index stay as the first run left them.
        QVERIFY(QDir().rename(src(), m_root + QStringLiteral("/unmounted")));
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.has(QStringLiteral("is missing or cannot be read")));
        QVERIFY(r.has(QStringLiteral("Obsolete files processing is skipped")));
        // The index file is part of the listing, and its name comes from the task, so the list is
        // sorted instead of relying on a fixed place for it.
        QStringList expected = {QStringLiteral("a.txt"), QStringLiteral("b/c.txt"), task->IndexFileName()};
        expected.sort();
        QCOMPARE(treeOf(dst()), expected);
        TIndexList list;
        QCOMPARE(ReadIndexFile(dst() + task->IndexFileName(), list), TIndexReadResult::Loaded);
        // Both records must survive the failed run. If they were dropped, a later run with the
        // source back could no longer treat these files as known.
        QCOMPARE(list.Count(), 2);
        QVERIFY(
            m_alerts.asked.join(QLatin1Char('\n')).contains(QStringLiteral("is missing or cannot be read")));
    }

    void synchronize_data()
    {
        QTest::addColumn<bool>("indexes");
        QTest::newRow("with index files") << true;
        QTest::newRow("without index files") << false;
    }
    void synchronize()
    {
        QFETCH(bool, indexes);
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        writeFile(src() + QStringLiteral("both.txt"), "B");
        // Present only in the destination, so the first run has to copy in both directions to
        // bring the two sides together.
        writeFile(dst() + QStringLiteral("c.txt"), "C");
        auto task = makeTask({src()}, dst());
        task->TaskAction = taSynchronize;
        task->DisableIndexFiles = !indexes;
        task->DeleteKind = adkDelete;
        QVERIFY(runTask(*task).finished);
        QCOMPARE(readFile(dst() + QStringLiteral("a.txt")), QByteArray("A"));
        QCOMPARE(readFile(src() + QStringLiteral("c.txt")), QByteArray("C"));

        // Each file is removed from the side it first came from and still exists on the other. A
        // run that only compared the folders would see two files to copy, and only the index shows
        // that they were deleted.
        QFile::remove(src() + QStringLiteral("a.txt"));
        QFile::remove(dst() + QStringLiteral("c.txt"));
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        if (indexes) {
            // Deletions travel both ways; the unchanged file stays on both sides.
            QVERIFY(!QFileInfo::exists(dst() + QStringLiteral("a.txt")));
            QVERIFY(!QFileInfo::exists(src() + QStringLiteral("c.txt")));
        } else {
            // Without indexes nothing counts as deleted: the copies come back.
            QCOMPARE(readFile(src() + QStringLiteral("a.txt")), QByteArray("A"));
            QCOMPARE(readFile(dst() + QStringLiteral("c.txt")), QByteArray("C"));
        }
        QCOMPARE(readFile(src() + QStringLiteral("both.txt")), QByteArray("B"));
        QCOMPARE(readFile(dst() + QStringLiteral("both.txt")), QByteArray("B"));
    }

    void move()
    {
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        writeFile(src() + QStringLiteral("sub/b.txt"), "B");
        writeFile(dst() + QStringLiteral("a.txt"), "old", 5000); // falls back to copy and delete
        auto task = makeTask({src()}, dst());
        task->TaskAction = taMove;
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        // The comparison covers the whole destination, so an index file written by a move would
        // fail it.
        QCOMPARE(treeOf(dst()),
                 QStringList({QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")})); // no index
        QCOMPARE(readFile(dst() + QStringLiteral("a.txt")), QByteArray("A"));
        QCOMPARE(treeOf(src()), QStringList());
        QVERIFY(!r.has(QStringLiteral("Index file")));
    }

    void damagedIndex()
    {
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        auto task = makeTask({src()}, dst());
        // The length is given because the data holds zero bytes, at which a plain literal would be
        // cut short: 14 characters, 5 escaped bytes and 7 more characters make 26.
        writeFile(dst() + task->IndexFileName(), QByteArray("IndexFileStart\x1b\x01\x00\x00\x00garbage", 26));
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        QVERIFY(r.has(QStringLiteral("Index file not found or can't be loaded.")));
        // A damaged index does not end the run: the run goes on as if there were none and writes a
        // complete new one, which is read back below.
        QVERIFY(r.has(QStringLiteral("Index file saved (1 records).")));
        TIndexList list;
        QCOMPARE(ReadIndexFile(dst() + task->IndexFileName(), list), TIndexReadResult::Loaded);
        QCOMPARE(list.Count(), 1);
    }

    void stopDuringLargeCopyKeepsOldCopy()
    {
        fresh();
        // 2 << 20 is 2,097,152 bytes, or close to 17 million bits, so at 1 Mbit/s the copy would
        // need some 17 seconds. The stop after 400 ms therefore falls well inside it.
        writeFile(src() + QStringLiteral("big.bin"), QByteArray(2 << 20, 'N'), 10);
        writeFile(dst() + QStringLiteral("big.bin"), "OLD", 5000);
        auto task = makeTask({src()}, dst());
        task->BandwidthUse = true; // 1 Mbit/s: the copy takes many seconds
        task->BandwidthValue = 1;
        task->BandwidthMeasureKind = bmkMBits;
        // The timer has the worker as its context object, so it is dropped with the worker and
        // cannot call Terminate on one that no longer exists.
        const TRunOutcome r =
            runTask(*task, [](TTaskThread *w) { QTimer::singleShot(400, w, [w] { w->Terminate(); }); });
        QVERIFY(r.aborted);
        // The old content can only survive if the new data does not go straight into the existing
        // file, so this check guards the way copies are put in place.
        QCOMPARE(readFile(dst() + QStringLiteral("big.bin")), QByteArray("OLD"));
        QCOMPARE(treeOf(dst()), QStringList({QStringLiteral("big.bin")})); // no partial copy left behind
    }

    void runQueue()
    {
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        Settings().DisallowSimultaneousBackup = true;
        auto first = makeTask({src()}, dst() + QStringLiteral("1/"));
        first->Name = QStringLiteral("first");
        auto second = makeTask({src()}, dst() + QStringLiteral("2/"));
        second->Name = QStringLiteral("second");
        QStringList order;
        // The observer sees the lines of both runs in the order they are written. It puts the
        // task's name in front and cuts off everything up to the first ": ", so that entries read
        // like "first|Task finished." and can be found by exact text.
        TTaskLogger::SetLineObserver([&order](TTaskLogger *logger, TLogKind, const QString &fileLine) {
            order << logger->Task()->Name + QLatin1Char('|')
                         + fileLine.mid(fileLine.indexOf(QStringLiteral(": ")) + 2);
        });
        auto *w1 = new TTaskThread(first.get());
        // Running and Worker are set by hand before Launch, for both tasks, because this test
        // starts the threads itself instead of going through runTask.
        first->Running = true;
        first->Worker = w1;
        w1->Launch(true); // held suspended until the second run waits in the queue
        // The release has to be set up before the second launch, as that call does not return
        // while the first run is held. The event loop it runs while waiting is what lets this
        // timer fire.
        QTimer::singleShot(300, w1, [w1] { w1->SetSuspended(false); });
        auto *w2 = new TTaskThread(second.get());
        second->Running = true;
        second->Worker = w2;
        w2->Launch(); // waits here, with the event loop running, until the first has finished
        QVERIFY(!first->Running);
        QTRY_VERIFY(!second->Running);
        // The observer holds a reference to the local list, so it has to be removed before the
        // list goes out of scope.
        TTaskLogger::SetLineObserver({});
        const int waiting = int(order.indexOf(QStringLiteral("second|Waiting for the queue.")));
        const int firstDone = int(order.indexOf(QStringLiteral("first|Task finished.")));
        const int queueOk = int(order.indexOf(QStringLiteral("second|Queue OK.")));
        // indexOf gives -1 for a line that is not there. Since waiting must be at least 0 and each
        // later position greater than the one before, the check also proves that all three lines
        // exist.
        QVERIFY2(waiting >= 0 && waiting < firstDone && firstDone < queueOk,
                 qPrintable(order.join(QLatin1Char('\n'))));
        QCOMPARE(readFile(dst() + QStringLiteral("2/a.txt")), QByteArray("A"));
    }

    void destinationKindsWithoutStorage_data()
    {
        QTest::addColumn<int>("destType");
        QTest::newRow("CD/DVD") << int(dtCdDvd);
        QTest::newRow("e-mail") << int(dtEmail);
    }
    void destinationKindsWithoutStorage()
    {
        QFETCH(int, destType);
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        auto task = makeTask({src()}, dst());
        task->DestType = TDestType(destType);
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.aborted);
        QVERIFY(!r.finished);
        QVERIFY(r.has(QStringLiteral("ERROR: This kind of destination cannot store files.")));
        // The refusal comes before any work on disk: not even the destination folder is made.
        QVERIFY(!QFileInfo::exists(dst()));
    }

    void emptySourceListStillSavesIndex()
    {
        fresh();
        // fresh() made the source folder but put nothing in it. The run still counts as finished
        // and saves an index without records, which is different from a source that is missing.
        auto task = makeTask({src()}, dst());
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        QVERIFY(r.has(QStringLiteral("Nothing to do!")));
        QVERIFY(r.has(QStringLiteral("Index file saved (0 records).")));
    }

    void separateArchivesSkipUnchanged()
    {
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "AAAA");
        auto task = makeTask({src()}, dst());
        task->CompressUse = true;
        task->CompressSeparate = true;
        TRunOutcome r = runTask(*task);
        QVERIFY2(r.finished, qPrintable(r.lines.join(QLatin1Char('\n'))));
        // The archive's name adds to the full file name, so the second run has to match a.txt with
        // a.txt.zip before it can call the file unchanged.
        QVERIFY(QFileInfo::exists(dst() + QStringLiteral("a.txt.zip")));
        r = runTask(*task);
        QVERIFY(r.finished);
        QVERIFY(r.has(QStringLiteral("Skipping unchanged")));
    }

    // Small copies are made while the next files are decided; their outcome must still reach
    // the log, the alerts and the index exactly where and as a copy made on the spot would.
    void copiesReportInOrder()
    {
        fresh();
        QStringList names;
        for (int i = 0; i < 600; ++i)
            names << QStringLiteral("d%1/f%2.txt").arg(i / 150).arg(i, 3, 10, QLatin1Char('0'));
        QSet<QString> blocked;
        for (const QString &n : names) {
            writeFile(src() + n, n.toUtf8());
            // Picks about one name in fifty by its hash, which scatters the failures among the
            // good copies. f301.txt is always included, so at least one copy fails whatever the
            // hash gives.
            if (qHash(n) % 50 == 0 || n.endsWith(QStringLiteral("f301.txt"))) {
                blocked.insert(n);
                QDir().mkpath(dst() + n); // a folder where the copy should go: it cannot be replaced
            }
        }
        // Its name sorts between f200.txt and f201.txt, which puts a large copy in the middle of
        // the small ones. The log must still show it in exactly that place.
        writeFile(src() + QStringLiteral("d1/f200big.bin"), QByteArray(3 << 20, 'b')); // copied on the spot
        names << QStringLiteral("d1/f200big.bin");
        // Puts the big file in its place among the others, since the expected lines below are
        // built in the order of this list.
        std::sort(names.begin(), names.end());
        auto task = makeTask({src()}, dst());
        m_alerts.silent = {akFileOperation, akFolderOperation};
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);

        QStringList expected;
        for (const QString &n : names) {
            expected << QStringLiteral("Copying \"%1\" to \"%2\".").arg(src() + n, dst() + n);
            // The error line must follow its own copy line directly, before the next file is
            // named, even if the failure becomes known later.
            if (blocked.contains(n))
                expected
                    << QStringLiteral("ERROR: Can't copy file \"%1\" to \"%2\"!").arg(src() + n, dst() + n);
        }
        QStringList got;
        for (const QString &l : r.lines)
            if (l.startsWith(QStringLiteral("Copying \""))
                || l.startsWith(QStringLiteral("ERROR: Can't copy")))
                got << (l.startsWith(QStringLiteral("ERROR")) ? l.left(l.indexOf(QLatin1Char('!')) + 1) : l);
        QCOMPARE(got, expected);
        // One error alert each.
        const QString errorAlert = QString::number(int(akError)) + QStringLiteral("|CS|Can't copy");
        const qsizetype errorAlerts =
            std::count_if(m_alerts.asked.begin(), m_alerts.asked.end(),
                          [&](const QString &a) { return a.startsWith(errorAlert); });
        QCOMPARE(errorAlerts, qsizetype(blocked.size()));
        QVERIFY(r.has(QStringLiteral("%1 errors").arg(blocked.size())));
        for (const QString &n : names)
            if (!blocked.contains(n))
                QCOMPARE(readFile(dst() + n), readFile(src() + n));

        // Only the failed copies are tried again.
        const TRunOutcome again = runTask(*task);
        QVERIFY(again.finished);
        QCOMPARE(again.count(QStringLiteral("Copying \"")), blocked.size());
        QCOMPARE(again.count(QStringLiteral("Skipping unchanged")), names.size() - blocked.size());
    }

    // A Stop while copies are under way: every copy the log names is made whole, no unfinished
    // copy is left behind, and the index is not saved.
    void stopWithCopiesUnderWay()
    {
        fresh();
        QStringList names;
        for (int i = 0; i < 400; ++i)
            names << QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        for (const QString &n : names)
            writeFile(src() + n, n.toUtf8().repeated(50));
        // A folder in the place of one copy makes it fail in the middle of the run. The answer to
        // the error alert set below then stops the run while other copies may still be in
        // progress.
        QDir().mkpath(dst() + QStringLiteral("f150.txt"));
        auto task = makeTask({src()}, dst());
        m_alerts.silent = {akFileOperation, akFolderOperation};
        m_alerts.answers[akError] = arStop;
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.aborted);
        QVERIFY(r.has(QStringLiteral("Can't copy file \"%1f150.txt\"").arg(src())));
        for (int i = 0; i < r.lines.size(); ++i) {
            if (!r.lines[i].startsWith(QStringLiteral("Copying \"")))
                continue;
            // Takes the text between the first pair of quotes, which is the source path, and cuts
            // off the source folder. The blocked file is left out because its copy line is logged
            // but its copy cannot succeed.
            const QString name = r.lines[i].section(QLatin1Char('"'), 1, 1).mid(src().size());
            if (name == QLatin1String("f150.txt"))
                continue;
            QCOMPARE(readFile(dst() + name), readFile(src() + name));
        }
        for (const QString &n : treeOf(dst()))
            QVERIFY2(names.contains(n), qPrintable(n)); // nothing unfinished, no index
    }

    // The index file is read while the scan starts: its line still comes before the scan's.
    void indexLineBeforeTheScan()
    {
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        auto task = makeTask({src()}, dst());
        QVERIFY(runTask(*task).finished);
        // A new folder with a new file makes the second run write each of the three kinds of scan
        // line checked below, next to the unchanged a.txt.
        writeFile(src() + QStringLiteral("new/b.txt"), "B");
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        const qsizetype loaded = r.lines.indexOf(QStringLiteral("Index file loaded (1 records)."));
        // Checked first, because a missing line gives -1 and the comparisons below would then hold
        // for any position.
        QVERIFY(loaded >= 0);
        for (const QString &scanLine : {QStringLiteral("Creating folder"),
                                        QStringLiteral("Skipping unchanged"), QStringLiteral("Copying \"")})
            for (qsizetype i = 0; i < r.lines.size(); ++i)
                if (r.lines[i].startsWith(scanLine))
                    QVERIFY2(i > loaded, qPrintable(r.lines[i]));
        QVERIFY(r.has(QStringLiteral("Index file saved (2 records).")));
    }

    void stopAnswerEndsRun()
    {
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        writeFile(src() + QStringLiteral("b.txt"), "B");
        auto task = makeTask({src()}, dst());
        // Stops at the first file operation, in contrast to stopWithCopiesUnderWay, which stops on
        // an error. The first copy is named in the log but not made, and b.txt is not reached.
        m_alerts.answers[akFileOperation] = arStop;
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.aborted);
        QCOMPARE(r.count(QStringLiteral("Copying \"")), 1);
        QVERIFY(!QFileInfo::exists(dst() + QStringLiteral("a.txt")));
        // A stopped run saves no index, so the next run cannot take files as stored that were not
        // copied.
        QVERIFY(!QFileInfo::exists(dst() + task->IndexFileName()));
    }
};

// Starts the tests with a core application only, so no display is needed. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
