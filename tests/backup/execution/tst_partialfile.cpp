// The files copies are written to before they take their target's name.
#include "backup/execution/PartialFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Drives TPartialFile through create, write and then publish or drop, and judges each step by
// listing the folder on disk, not by asking the object alone. The slots cover both ways of
// writing, with and without a temporary name in the folder. The last slot turns to leftovers:
// RemoveStale may delete a file only when its name has the exact temporary form and no one holds a
// lock on it. Every slot works in its own QTemporaryDir, so the slots share no state and can run
// in any order.
QStringList entries(const QString &folder)
{
    // Hidden is needed because temporary names start with a dot; without it a leftover would go
    // unnoticed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool writeText(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readText(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that can't be opened apart from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

class TestPartialFile : public QObject
{
    Q_OBJECT

private slots:
    void publishesUnderTheTargetOnly_data()
    {
        QTest::addColumn<bool>("named");     // the file system keeps no anonymous files
        QTest::addColumn<bool>("replacing"); // a target is there already
        QTest::addColumn<int>("nameLength");
        QTest::newRow("anonymous, new") << false << false << 8;
        QTest::newRow("anonymous, replacing") << false << true << 8;
        // 255 bytes is the usual Linux limit for one name, so a temporary name made by lengthening
        // the target's name could not be created here.
        QTest::newRow("anonymous, replacing a 255-byte name") << false << true << 255;
        QTest::newRow("named, new") << true << false << 8;
        QTest::newRow("named, replacing a 255-byte name") << true << true << 255;
    }

    void publishesUnderTheTargetOnly()
    {
        QFETCH(bool, named);
        QFETCH(bool, replacing);
        QFETCH(int, nameLength);
        QTemporaryDir dir;
        const QString name(nameLength, QLatin1Char('t'));
        const QString target = dir.filePath(name);
        if (replacing)
            QVERIFY(writeText(target, "old"));
        TPartialFile partial;
        QVERIFY2(partial.Create(QFile::encodeName(target), 0644, named), strerror(errno));
        QCOMPARE(partial.Anonymous(), !named);
        QCOMPARE(::write(partial.Fd(), "new", 3), ssize_t(3));
        // While it is written: the old target, and a named file only where it must have one.
        const QStringList during = entries(dir.path());
        QCOMPARE(during.size(), (replacing ? 1 : 0) + (named ? 1 : 0));
        if (named) {
            // Picks the entry that is not the target. If the list is the temporary name followed
            // by "tttttttt", the first entry differs from the target and index 0 is taken.
            const QString temp = during.value(during.first() == name ? 1 : 0);
            // ".bh~" is 4 characters, the hex digits 16 and ".tmp" 4, which makes 24 whatever the
            // target's length.
            QCOMPARE(temp.size(), 24);
            QVERIFY(TPartialFile::IsTemporaryName(QFile::encodeName(temp).constData(), size_t(temp.size())));
            QVERIFY(TPartialFile::InProgress(AT_FDCWD, QFile::encodeName(dir.filePath(temp)).constData()));
        }
        if (replacing)
            QCOMPARE(readText(target), "old");
        // The second argument is true just in the rows where no target exists yet.
        QVERIFY2(partial.Publish(QFile::encodeName(target), !replacing), strerror(errno));
        // One entry left means that the temporary name went away in the same step that gave the
        // file its target name.
        QCOMPARE(entries(dir.path()), QStringList{name});
        QCOMPARE(readText(target), "new");
    }

    void discardLeavesNothing_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("anonymous") << false;
        QTest::newRow("named") << true;
    }

    void discardLeavesNothing()
    {
        QFETCH(bool, named);
        QTemporaryDir dir;
        {
            // The inner block ends this object's life before the folder is listed, so its
            // destructor does the cleaning up.
            TPartialFile partial;
            QVERIFY(partial.Create(QFile::encodeName(dir.filePath(QStringLiteral("t"))), 0644, named));
            QCOMPARE(::write(partial.Fd(), "x", 1), ssize_t(1));
        } // dropped unfinished
        QCOMPARE(entries(dir.path()), QStringList());
    }

    void removesOnlyWhatNobodyHolds()
    {
        QTemporaryDir dir;
        const QString stale = QStringLiteral(".bh~0123456789abcdef.tmp");
        const QString held = QStringLiteral(".bh~00000000000000a1.tmp");
        // A user's files: an old form of the name, and near misses of the current one.
        const QStringList users = {QStringLiteral(".t.bhpart~k2"), QStringLiteral(".bh~0123456789ABCDEF.tmp"),
                                   QStringLiteral(".bh~0123456789abcde.tmp"),
                                   QStringLiteral("bh~0123456789abcdef.tmp"),
                                   QStringLiteral(".bh~0123456789abcdef.tmpx")};
        for (const QString &n : users + QStringList{stale, held})
            QVERIFY(writeText(dir.filePath(n), "data"));
        // Read-only is enough, since flock does not ask for write access. The lock belongs to this
        // open descriptor and goes when it is closed.
        const int writer = ::open(QFile::encodeName(dir.filePath(held)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(writer >= 0 && ::flock(writer, LOCK_EX) == 0);
        // Of the seven files only the stale one counts: the held one is locked and the other five
        // do not have the exact name form.
        QCOMPARE(TPartialFile::RemoveStale(QFile::encodeName(dir.path())), 1);
        ::close(writer);
        QStringList left = users + QStringList{held};
        // Both lists are sorted by the same rule, so the comparison does not depend on the order
        // of the listing.
        left.sort();
        QStringList found = entries(dir.path());
        found.sort();
        QCOMPARE(found, left);
        // Once its writer is gone, the held one is stale too.
        QCOMPARE(TPartialFile::RemoveStale(QFile::encodeName(dir.path())), 1);
        QCOMPARE(entries(dir.path()).size(), users.size());
    }
};

QTEST_GUILESS_MAIN(TestPartialFile)
#include "tst_partialfile.moc"
