// The folder look-ahead of scans: listings made ahead equal the ones made on the spot, in the
// order a depth-first scan takes them, with the status of each file's target.
#include "backup/execution/FolderLookahead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void touch(const QString &path, const QByteArray &data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

// What a listing says, as text: "name/" for folders, "name=<target>" for files.
QStringList describe(const TFolderListing &l)
{
    QStringList out;
    if (l.error)
        out << QStringLiteral("error %1").arg(l.error);
    for (const TListedEntry &e : l.entries) {
        const QString name = l.Name(e);
        if (e.isDir)
            out << name + QLatin1Char('/');
        else if (e.targetError == 0 && S_ISDIR(e.TargetStatus().mode))
            out << name + QStringLiteral("=folder");
        else if (e.targetError == 0)
            out << name + QStringLiteral("=%1").arg(qint64(e.TargetStatus().size));
        else
            out << name + QStringLiteral("=err%1").arg(e.targetError);
    }
    return out;
}

} // namespace

class TestFolderLookahead : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_writer = -1; // holds the lock of the copy in progress
    QString src() const { return m_dir.path() + QStringLiteral("/src/"); }
    QString dst() const { return m_dir.path() + QStringLiteral("/dst/"); }
    TFolderLookahead::Request request(const QString &rel) const { return {src() + rel, dst() + rel}; }

private slots:
    void initTestCase()
    {
        touch(src() + QStringLiteral("top.txt"));
        touch(src() + QStringLiteral(".top.txt.bhpart~k2")); // a user's file, whatever its name looks like
        // A copy in progress (its writer holds the lock) and one a crash left (nobody does).
        touch(src() + QStringLiteral(".bh~00000000000000a1.tmp"), "part");
        touch(src() + QStringLiteral(".bh~00000000000000b2.tmp"), "left");
        m_writer = ::open(QFile::encodeName(src() + QStringLiteral(".bh~00000000000000a1.tmp")).constData(),
                          O_RDONLY | O_CLOEXEC);
        QVERIFY(m_writer >= 0 && ::flock(m_writer, LOCK_EX) == 0);
        for (const char *p :
             {"a/x/1.txt", "a/x/2.txt", "a/y/3.txt", "a/4.txt", "b/5.txt", "c/d/e/6.txt", "skip/7.txt"})
            touch(src() + QLatin1String(p));
        QVERIFY(QFile::link(src() + QStringLiteral("a"), src() + QStringLiteral("linked")));
        QCOMPARE(::mkfifo(QFile::encodeName(src() + QStringLiteral("pipe")).constData(), 0600), 0);
        // Targets: one older copy, one folder where a file would go; a/y and c have none.
        touch(dst() + QStringLiteral("top.txt"), "older");
        touch(dst() + QStringLiteral("a/x/1.txt"), "12345");
        QDir().mkpath(dst() + QStringLiteral("a/x/2.txt"));
        touch(src() + QString::fromUtf8("a/x/\xc3\xa9t\xc3\xa9.txt"));
        touch(dst() + QString::fromUtf8("a/x/\xc3\xa9t\xc3\xa9.txt"), "abc");
        QDir().mkpath(dst() + QStringLiteral("b"));
    }

    void takesInScanOrder()
    {
        TFolderLookahead ahead;
        QStringList taken;
        QHash<QString, QStringList> seen;
        // A depth-first scan as the runner makes it: the folders it enters are announced when
        // their parent is taken, and "skip" is left out by its filters.
        std::function<void(const QString &)> scan = [&](const QString &rel) {
            const TFolderListing l = ahead.Take(request(rel));
            taken << rel;
            seen.insert(rel, describe(l));
            std::vector<TFolderLookahead::Request> next;
            QStringList subs;
            for (const TListedEntry &e : l.entries)
                if (e.isDir && l.Name(e) != QLatin1String("skip")) {
                    subs << rel + l.Name(e) + QLatin1Char('/');
                    next.push_back(request(subs.last()));
                }
            ahead.Expect(std::move(next));
            QThread::msleep(2); // the helper gets ahead
            for (const QString &s : subs)
                scan(s);
        };
        scan(QString());
        QCOMPARE(taken, QStringList({"", "a/", "a/x/", "a/y/", "b/", "c/", "c/d/", "c/d/e/"}));
        for (const QString &rel : taken)
            QCOMPARE(seen.value(rel), describe(TFolderLookahead::List(request(rel))));
        QCOMPARE(seen.value(QString()),
                 QStringList({QStringLiteral(".bh~00000000000000b2.tmp=err%1").arg(ENOENT),
                              QStringLiteral(".top.txt.bhpart~k2=err%1").arg(ENOENT), "a/", "b/", "c/",
                              "skip/", "top.txt=5"}));
        QCOMPARE(seen.value(QStringLiteral("a/x/")),
                 QStringList({"1.txt=5", "2.txt=folder", QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt=3")}));
        QCOMPARE(seen.value(QStringLiteral("b/")), QStringList({QStringLiteral("5.txt=err%1").arg(ENOENT)}));
        // No target folder: no targets either.
        QCOMPARE(seen.value(QStringLiteral("a/y/")),
                 QStringList({QStringLiteral("3.txt=err%1").arg(ENOENT)}));
    }

    void largeFolderListedWhole()
    {
        // Large enough to be examined by several threads, with every kind of entry among the
        // files: what is left out and every file's status and target must come out as in a
        // small folder.
        const QString big = src() + QStringLiteral("big/");
        const QString bigDst = dst() + QStringLiteral("big/");
        QStringList expected;
        QHash<QString, qint64> sizes;
        constexpr int Files = 6000;
        for (int i = 0; i < Files; ++i) {
            const QString name = QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0'));
            touch(big + name, QByteArray(i % 7, 'x'));
            sizes.insert(name, i % 7);
            if (i % 3 == 0) {
                touch(bigDst + name, QByteArray(i % 5, 'y'));
                expected << name + QStringLiteral("=%1").arg(i % 5);
            } else {
                expected << name + QStringLiteral("=err%1").arg(ENOENT);
            }
        }
        const QString accented = QString::fromUtf8("\xc3\xbc"
                                                   "ber.txt");
        touch(big + accented, "four");
        touch(bigDst + accented, "ab");
        sizes.insert(accented, 4);
        QDir().mkpath(big + QStringLiteral("sub"));
        QVERIFY(QFile::link(src() + QStringLiteral("a"), big + QStringLiteral("f02000-linked")));
        QVERIFY(QFile::link(big + QStringLiteral("nowhere"), big + QStringLiteral("f04000-dangling")));
        QCOMPARE(::mkfifo(QFile::encodeName(big + QStringLiteral("f05000-pipe")).constData(), 0600), 0);
        expected << QStringLiteral("sub/") << accented + QStringLiteral("=2");

        const TFolderListing listing = TFolderLookahead::List({big, bigDst});
        QCOMPARE(describe(listing), expected);
        for (const TListedEntry &e : listing.entries)
            if (!e.isDir)
                QCOMPARE(qint64(e.size), sizes.value(listing.Name(e), -1));
    }

    void foldersNobodyExpected()
    {
        TFolderLookahead ahead;
        // Announced but never taken (a stopped scan), taken unannounced, missing.
        ahead.Expect({request(QStringLiteral("a/")), request(QStringLiteral("b/"))});
        QCOMPARE(describe(ahead.Take(request(QStringLiteral("c/d/")))), QStringList({"e/"}));
        QCOMPARE(describe(ahead.Take({src() + QStringLiteral("gone/"), QString()})),
                 QStringList({QStringLiteral("error %1").arg(ENOENT)}));
        // A listing made for another target folder is not handed out for this one.
        const TFolderListing plain = ahead.Take({src() + QStringLiteral("b/"), QString()});
        QVERIFY(plain.targetFolder.isEmpty());
        QCOMPARE(plain.entries.at(0).targetError, -1);
    }
};

QTEST_GUILESS_MAIN(TestFolderLookahead)
#include "tst_folderlookahead.moc"
