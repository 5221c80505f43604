// The task logger: switches, texts, the log file and its size limit.
#include "backup/execution/ExecutionHooks.h"
#include "backup/execution/TaskLogger.h"
#include "backup/tasks/Task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Feeds lines to task loggers and compares three places they can reach: the list in memory, the
// log file and the line observer. Tests with a logger build their task through task(), which
// switches off the default log settings so that the values set on the task count. The file is read
// back through content() while the logger is still alive, so lines have to be on disk without
// waiting for its destruction. The storage behind the in-memory list, TLogLines, is also tested
// alone.
class TestLogger : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The logger gets a plain pointer to this task. Tests therefore keep the owner in a variable
    // declared before the logger, which is then destroyed first.
    std::unique_ptr<TTask> task(const QString &file)
    {
        auto t = std::make_unique<TTask>();
        t->Name = QStringLiteral("Job");
        t->LogUseDefault = false;
        t->LogFileName = file;
        return t;
    }
    // Gives an empty array for a file that cannot be opened as well as for an empty one, so a
    // check that a text is absent also passes if there is no file yet.
    static QByteArray content(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Qt Test calls initTestCase once before the other tests. Setting the variable here keeps
        // log files with a bare name inside the temporary folder and out of the user's real state
        // folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
    }

    void lineTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("started ignores text") << int(lkTaskStarted) << "x"
                                              << "Task started.";
        QTest::newRow("aborted") << int(lkTaskAborted) << ""
                                 << "Task ABORTED!";
        QTest::newRow("warning") << int(lkWarning) << "w"
                                 << "WARNING: w";
        QTest::newRow("error") << int(lkError) << "e"
                               << "ERROR: e";
        QTest::newRow("console") << int(lkConsole) << "c"
                                 << "Console: c";
        QTest::newRow("percent doubled") << int(lkInfo) << "50% done"
                                         << "50%% done";
        // A number outside the known kinds gives no line at all; lineTexts() takes the empty
        // expected text as the sign to check that nothing was stored.
        QTest::newRow("unknown kind") << 42 << "?"
                                      << "";
    }
    void lineTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, line);
        auto t = task(m_dir.filePath(QStringLiteral("texts.log")));
        TTaskLogger logger(t.get());
        logger.Log(TLogKind(kind), text);
        if (line.isEmpty()) {
            QVERIFY(logger.Items().isEmpty());
        } else {
            QCOMPARE(logger.Items().last().Text, line);
            // The rows all append to the same texts.log, so only the end of the file belongs to
            // the current row. Lines end in CR LF on this platform too.
            QVERIFY(content(logger.LogFilePath())
                        .endsWith((QStringLiteral(": ") + line + QStringLiteral("\r\n")).toUtf8()));
            QVERIFY(content(logger.LogFilePath()).contains("Job - "));
        }
    }

    void switchesAndDisabledLog()
    {
        auto t = task(m_dir.filePath(QStringLiteral("switch.log")));
        t->LogIncludeSkipping = false;
        t->LogEnabled = false;
        TTaskLogger logger(t.get());
        QStringList seen;
        // The observer is static and outlives the logger, while the lambda refers to the local
        // list. It has to be taken off again before the first check, because a failing check
        // leaves the function at once.
        TTaskLogger::SetLineObserver([&seen](TTaskLogger *, TLogKind, const QString &l) { seen << l; });
        logger.Log(lkSkipped, QStringLiteral("skip"));
        logger.Log(lkError, QStringLiteral("bad"));
        TTaskLogger::SetLineObserver({});
        // The two switches work at different points: a skipped line is dropped before the observer
        // sees it, whereas a disabled log only keeps the error out of memory and file.
        QCOMPARE(seen.size(), 1); // the error still goes out to its alerts
        QVERIFY(logger.Items().isEmpty());
        QVERIFY(!QFileInfo::exists(logger.LogFilePath()));
    }

    void bareNameLandsInStateFolder()
    {
        auto t = task(QStringLiteral("bare.log"));
        TTaskLogger logger(t.get());
        QCOMPARE(logger.LogFilePath(), m_dir.filePath(QStringLiteral("state/brackenhold/bare.log")));
        // The test creates neither "state" nor the folder below it, so the logger has to make them
        // when it writes.
        logger.Log(lkInfo, QStringLiteral("hello"));
        QVERIFY(content(logger.LogFilePath()).contains("hello"));
    }

    // The file stays open between lines; one removed or renamed away during a run is started
    // again at its path, within the check interval.
    void removedOrRenamedFileStartsAgain_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("removed") << false;
        QTest::newRow("renamed away") << true;
    }
    void removedOrRenamedFileStartsAgain()
    {
        QFETCH(bool, rename);
        const QString path = m_dir.filePath(QStringLiteral("gone%1.log").arg(rename));
        auto t = task(path);
        TTaskLogger logger(t.get());
        logger.Log(lkInfo, QStringLiteral("first"));
        if (rename)
            QVERIFY(QFile::rename(path, path + QStringLiteral(".1")));
        else
            QVERIFY(QFile::remove(path));
        // An open file stays usable after it is removed or renamed, so writing alone reveals
        // nothing. The pause makes the next check of the path due; without it "second" could still
        // go to the old file.
        QTest::qWait(150);
        logger.Log(lkInfo, QStringLiteral("second"));
        const QByteArray text = content(path);
        QVERIFY(text.contains("second"));
        QVERIFY(!text.contains("first"));
    }

    // A batch reaches the file whole at its end; the end of a run inside a batch closes the
    // file with every line written.
    void batchWrittenTogether()
    {
        const QString path = m_dir.filePath(QStringLiteral("batch.log"));
        auto t = task(path);
        TTaskLogger logger(t.get());
        logger.BeginBatch();
        logger.Log(lkSkipped, QStringLiteral("one"));
        // The text mixes characters of two, three and four UTF-8 bytes. The literal is split
        // before the "e" because a hex escape would otherwise take that letter as a further digit.
        logger.Log(lkSkipped, QString::fromUtf8("two: Gr\xc3\xbc\xc3\x9f"
                                                "e \xe2\x9c\x93 \xf0\x9f\x93\x81 100%"));
        QVERIFY(!content(path).contains("one"));
        logger.EndBatch();
        QVERIFY(content(path).contains("one\r\n"));
        QVERIFY(content(path).endsWith("two: Gr\xc3\xbc\xc3\x9f"
                                       "e \xe2\x9c\x93 \xf0\x9f\x93\x81 100%%\r\n"));
        logger.BeginBatch();
        logger.Log(lkSkipped, QStringLiteral("three"));
        // The end of the run must write out the pending "three" and its own line at once, as both
        // are checked before EndBatch. The later EndBatch then has nothing to add: four items in
        // all.
        logger.Log(lkTaskFinished, QString());
        QVERIFY(content(path).contains("three\r\n"));
        QVERIFY(content(path).endsWith("Task finished.\r\n"));
        logger.EndBatch();
        QCOMPARE(logger.Items().size(), 4);
    }

    // The in-memory lines keep only what differs from the line before: every line must come
    // back as it went in, across restarts, shared starts that end inside a character, empty
    // lines and lines longer than a storage block.
    void memoryLinesComeBackWhole()
    {
        QStringList texts;
        for (int i = 0; i < 40; ++i)
            texts << QStringLiteral("Skipping unchanged file /home/u/Fotos/2024/IMG_%1.jpg")
                         .arg(i, 4, 10, QLatin1Char('0'));
        // Equal to the last line of the loop, so nothing differs from the line before. The empty
        // line after it shares nothing with either neighbour.
        texts << QStringLiteral("Skipping unchanged file /home/u/Fotos/2024/IMG_0039.jpg") // a repeat
              << QString() << QStringLiteral("Copied /home/u/Fotos/\u00e4\u00f6/x")
              << QStringLiteral("Copied /home/u/Fotos/\u00e4\u00fc/x") // shares the lead byte of ü
              << QStringLiteral("Copied /home/u/Fotos/\U0001F600/y")
              << QStringLiteral("Copied /home/u/Fotos/\U0001F601/y") << QString(300000, QLatin1Char('z'))
              << QString(300000, QLatin1Char('z')) + QLatin1Char('!') << QStringLiteral("Task finished.");
        TLogLines lines;
        // Every third line gets another kind and each its own time, so these too must be kept line
        // by line.
        for (int i = 0; i < texts.size(); ++i)
            lines.append(i % 3 ? lkSkipped : lkFile, double(i), texts[i]);
        QCOMPARE(lines.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            const TLogItem item = lines.at(i);
            QCOMPARE(item.Text, texts[i]);
            QCOMPARE(item.Kind, i % 3 ? lkSkipped : lkFile);
            QCOMPARE(item.Time, double(i));
        }
        QCOMPARE(lines.last().Text, texts.last());
        lines.clear();
        // After clear() there is no line before to build on, so this one has to be stored whole.
        lines.append(lkInfo, 0, QStringLiteral("after clear"));
        QCOMPARE(lines.at(0).Text, QStringLiteral("after clear"));
    }

    void startIndexMarksRun()
    {
        auto t = task(m_dir.filePath(QStringLiteral("start.log")));
        TTaskLogger logger(t.get());
        logger.Log(lkInfo, QStringLiteral("before"));
        logger.Log(lkTaskStarted, QString());
        // The index points at the start line itself: "before" is 0, "Task started." is 1.
        QCOMPARE(logger.StartIndex(), 1);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<int>("maxKb");
        QTest::addColumn<bool>("atProgramStart");
        QTest::addColumn<bool>("emptied");
        // Zero has two meanings: at program start it empties the log each time, while the ordinary
        // check takes it as no limit.
        QTest::newRow("0 empties at program start") << 0 << true << true;
        QTest::newRow("0 is no limit otherwise") << 0 << false << false;
        QTest::newRow("1 KB reached at program start") << 1 << true << true;
        QTest::newRow("1 KB reached") << 1 << false << true;
        QTest::newRow("large limit") << 100 << true << false;
    }
    void sizeLimit()
    {
        QFETCH(int, maxKb);
        QFETCH(bool, atProgramStart);
        QFETCH(bool, emptied);
        const QString path = m_dir.filePath(QStringLiteral("size%1.log").arg(maxKb));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 2048 bytes lie above a limit of 1 KB and far below 100 KB. Opening for writing
        // truncates, so rows that share a file name start from the same size.
        f.write(QByteArray(2048, 'x'));
        f.close();
        auto t = task(path);
        t->LogMaxSize = maxKb;
        TTaskLogger logger(t.get());
        QCOMPARE(QFileInfo(path).size(), 2048); // creating a logger touches no file
        if (atProgramStart)
            logger.CheckSizeAtProgramStart();
        else
            logger.CheckSize();
        // A new QFileInfo is needed, since an existing one may return its cached size. It reports
        // 0 for a missing file as well, so this accepts both an emptied and a removed log.
        QCOMPARE(QFileInfo(path).size() == 0, emptied);
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
