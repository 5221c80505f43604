// Folder watching through inotify on real folders: new files, renames, a new subfolder whose
// file then changes, the change kinds that were asked for, and folders that go away.
#include "platform/FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using platform::FolderWatcher;

class TestFolderWatcher : public QObject
{
    Q_OBJECT

    static void write(const QString &path, const QByteArray &data)
    {
        // Append creates a missing file and keeps the content of an existing one. The file is
        // flushed and closed when f goes out of scope, so the write is complete on return. A
        // failed QVERIFY leaves only this helper, not the calling test.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(data);
    }

    // Waits until `spy` saw `path` (or gives up after a generous time).
    static bool sees(QSignalSpy &spy, const QString &path)
    {
        // At most 200 rounds of 50 ms, about 10 seconds. Each round searches the whole spy again,
        // so signals that came before the call count too.
        for (int i = 0; i < 200; ++i) {
            for (const QList<QVariant> &args : std::as_const(spy))
                if (args.at(0).toString() == path)
                    return true;
            // Runs the event loop while waiting; without it the watcher could not deliver its
            // signals.
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void newFileAndRename()
    {
        QTemporaryDir dir;
        FolderWatcher w(FolderWatcher::FileName);
        // Given with a trailing slash, while the paths expected below have a single one between
        // folder and name.
        QVERIFY(w.addFolder(dir.path() + QStringLiteral("/"), false));
        QSignalSpy spy(&w, &FolderWatcher::changed);
        write(dir.filePath(QStringLiteral("a.txt")), "x");
        QVERIFY(sees(spy, dir.filePath(QStringLiteral("a.txt"))));
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("b.txt"))));
        QVERIFY(sees(spy, dir.filePath(QStringLiteral("b.txt"))));
    }

    void newSubfolderIsWatchedInATree()
    {
        QTemporaryDir dir;
        FolderWatcher w(FolderWatcher::LastWrite);
        QVERIFY(w.addFolder(dir.path(), true));
        QCOMPARE(w.watchCount(), 1);
        QSignalSpy spy(&w, &FolderWatcher::changed);
        // A tree made at once (mkpath) is caught up when its top folder is seen.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("new/deeper"))));
        // One watch each for the top folder, new and new/deeper. Waiting for all three before
        // writing makes sure that the file's own folder is watched by then.
        QTRY_COMPARE_WITH_TIMEOUT(w.watchCount(), 3, 10000);
        const QString file = dir.filePath(QStringLiteral("new/deeper/f.txt"));
        write(file, "one");
        QVERIFY(sees(spy, file));
        // Only written files count with LastWrite: a new folder alone did not.
        for (const QList<QVariant> &args : std::as_const(spy))
            QVERIFY(args.at(0).toString() != dir.filePath(QStringLiteral("new")));
        // Deleted folders must give their watches back, leaving that of the top folder.
        QVERIFY(QDir(dir.filePath(QStringLiteral("new"))).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(w.watchCount(), 1, 10000);
    }

    void folderMovedInWithFilesCounts()
    {
        // Both folders lie in one temporary folder, so the rename below moves the whole tree in
        // one step and writes no file anew.
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("watched"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("outside/pack/inner"))));
        write(dir.filePath(QStringLiteral("outside/pack/inner/file.txt")), "x");
        FolderWatcher w(FolderWatcher::LastWrite);
        QVERIFY(w.addFolder(dir.filePath(QStringLiteral("watched")), true));
        QSignalSpy spy(&w, &FolderWatcher::changed);
        // Its files were written before any watch could see them: the folder's arrival counts.
        QVERIFY(QDir().rename(dir.filePath(QStringLiteral("outside/pack")),
                              dir.filePath(QStringLiteral("watched/pack"))));
        QVERIFY(sees(spy, dir.filePath(QStringLiteral("watched/pack"))));
        // The folders watched, pack and pack/inner: the tree that moved in is watched below its
        // top as well.
        QCOMPARE(w.watchCount(), 3);
    }

    void folderAloneDoesNotSeeItsSubfolders()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
        FolderWatcher w(FolderWatcher::FileName | FolderWatcher::LastWrite);
        QVERIFY(w.addFolder(dir.path(), false));
        QSignalSpy spy(&w, &FolderWatcher::changed);
        write(dir.filePath(QStringLiteral("sub/inner.txt")), "x");
        // Written after inner.txt, so it serves as a marker: once it is reported, an event for the
        // earlier file would have arrived too.
        write(dir.filePath(QStringLiteral("top.txt")), "x");
        QVERIFY(sees(spy, dir.filePath(QStringLiteral("top.txt"))));
        for (const QList<QVariant> &args : std::as_const(spy))
            QVERIFY(!args.at(0).toString().contains(QStringLiteral("inner")));
    }

    void discardedEventsAreNotReported()
    {
        QTemporaryDir dir;
        FolderWatcher w(FolderWatcher::FileName);
        QVERIFY(w.addFolder(dir.path(), true));
        QSignalSpy spy(&w, &FolderWatcher::changed);
        write(dir.filePath(QStringLiteral("own.txt")), "x"); // written before the event loop ran
        // The event for own.txt is still unread here. Discarding must come before later.txt is
        // written, or that event could be lost as well.
        w.discardPending();
        write(dir.filePath(QStringLiteral("later.txt")), "x");
        QVERIFY(sees(spy, dir.filePath(QStringLiteral("later.txt"))));
        for (const QList<QVariant> &args : std::as_const(spy))
            QVERIFY(!args.at(0).toString().endsWith(QStringLiteral("own.txt")));
    }

    void missingFolderIsRefused()
    {
        FolderWatcher w(FolderWatcher::FileName);
        QVERIFY(!w.addFolder(QStringLiteral("/nonexistent/folder/here"), true));
        QVERIFY(!w.errorString().isEmpty());
        // A missing folder is an ordinary error and must not be taken for having run out of
        // watches.
        QVERIFY(!w.limitReached());
    }
};

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folderwatcher.moc"
