// The settings store: names, enumeration order, transactions, saves larger than the value
// cache, a file of the first format, two processes, a killed save, the store in memory only.
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <csignal>

using namespace platform;

// Stops at the first zero byte, so data that holds zeros is built with an explicit length instead.
static QByteArray u8(const char *s) { return QByteArray(s); }

// Child modes, run by re-executing this binary with BH_STORE_CHILD set.
static int runChild(const QString &mode, const QString &path)
{
    RegistryStore store(path);
    // The exit code tells the parent what happened: 3 for a store that did not open, 4 for a
    // failed commit, 2 for an unknown mode, 0 for success.
    if (!store.isOpen())
        return 3;
    if (mode.startsWith(QLatin1String("writer:"))) {
        // Drops the seven characters of "writer:", leaving the name that keeps the keys of the two
        // processes apart.
        const QString who = mode.mid(7);
        for (int i = 0; i < 150; ++i) {
            // One transaction per round, so the write lock is released 150 times and the other
            // process can get in between.
            RegistryTransaction tx(store);
            for (int j = 0; j < 5; ++j)
                store.setValue(QStringLiteral("Software\\T\\%1\\%2").arg(who).arg(i),
                               QStringLiteral("V%1").arg(j), RegSz, QByteArray::number(i * 10 + j));
            // Both writers also add to one shared key: no value of the other may get lost.
            store.setValue(QStringLiteral("Software\\T\\Shared"), who + QString::number(i), RegDword,
                           QByteArray(4, '\1'));
            if (!tx.commit())
                return 4;
        }
        return 0;
    }
    if (mode == QLatin1String("endless-save")) {
        // One huge save that never commits: the parent kills us in the middle of it.
        store.beginTransaction();
        // The value names never repeat, so each round adds a value, spread over 500 keys. Key 0
        // gets N0, N500, N1000 and so on, which is where the parent looks for leftovers.
        for (int i = 0;; ++i) {
            store.setValue(QStringLiteral("Software\\Big\\%1").arg(i % 500), QStringLiteral("N%1").arg(i),
                           RegSz, "new");
            // Printed once, after 2001 values. The flush is needed because output to a pipe is
            // buffered and the parent waits for this line.
            if (i == 2000)
                std::fprintf(stdout, "started\n"), std::fflush(stdout);
        }
    }
    // Reached only with an unknown mode, since the loop above has no end.
    return 2;
}

// Most tests work on a store file of their own in a shared temporary folder, and often open a
// second store on the same file: what that one reads comes from the file, not from the caches of
// the first. Tests that need another process start this same program again in a child mode.
class TestRegistryStore : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Each test passes a different file name, and the tests with data rows use the row's name, so
    // no test finds values of another.
    QString path(const char *name) { return m_dir.filePath(QString::fromLatin1(name)); }

    // Writes Software\Big\<k> with values N0..N4 for k < 20 in one transaction, then rewrites
    // N0 of key 0 and deletes N1 of key 1; commits or rolls back.
    static bool bigSave(RegistryStore &s, bool commit)
    {
        // Unless commit() is reached, leaving the function rolls everything back, on the early
        // returns too.
        RegistryTransaction tx(s);
        for (int k = 0; k < 20; ++k) {
            for (int i = 0; i < 5; ++i) {
                if (!s.setValue(QStringLiteral("Software\\Big\\%1").arg(k), QStringLiteral("N%1").arg(i),
                                RegSz, QByteArray::number(k * 10 + i)))
                    return false;
            }
        }
        // Both calls touch values written earlier in this same open transaction. The name "n0" in
        // lower case must hit N0 and replace it, not add a sixth value.
        if (!s.setValue(QStringLiteral("Software\\Big\\0"), QStringLiteral("n0"), RegSz, u8("again"))
            || !s.deleteValue(QStringLiteral("Software\\Big\\1"), QStringLiteral("N1")))
            return false;
        // Without commit, true means only that every write was accepted; the rollback follows as
        // tx goes out of scope.
        return !commit || tx.commit();
    }

    // Every key below `key` with its values, one line each, in enumeration order.
    static QStringList dump(RegistryStore &s, const QString &key)
    {
        // A line reads like "Soft\Zel CAMEL=4:62626262": key, then name, type number and data in
        // hex. Order is kept as the store gives it, so a difference in order shows up as well.
        QStringList lines;
        QStringList vals;
        for (const RegValue &v : s.values(key))
            vals << QStringLiteral("%1=%2:%3")
                        .arg(v.name)
                        .arg(v.type)
                        .arg(QString::fromLatin1(v.data.toHex()));
        lines << key + QLatin1Char(' ') + vals.join(QLatin1Char(','));
        // Goes down depth first. The root is the empty key, so its subkeys get no leading
        // backslash.
        for (const QString &sub : s.subKeys(key))
            lines << dump(s, key.isEmpty() ? sub : key + QLatin1Char('\\') + sub);
        return lines;
    }

    // One series of changes; the result of each step and the tree after it.
    static QStringList script(RegistryStore &s)
    {
        QStringList log;
        // The change is made while the argument is evaluated, before the body runs, so the dump
        // shows the tree after it. Nothing is checked here: a refused step is simply logged, and
        // the caller compares two logs.
        const auto step = [&](const char *what, bool ok) {
            log << QLatin1String(what) + (ok ? QLatin1String(" ok") : QLatin1String(" refused"));
            log << dump(s, QString());
        };
        // Leading and trailing backslashes are part of the test; the next steps reach the same key
        // without them.
        step("value", s.setValue(QStringLiteral("\\Soft\\Zel\\"), QStringLiteral("Camel"), RegSz, u8("a")));
        step("other case",
             s.setValue(QStringLiteral("SOFT\\zel"), QStringLiteral("CAMEL"), RegDword, u8("bbbb")));
        step("second",
             s.setText(QStringLiteral("Soft\\Zel"), QStringLiteral("\u00c4rger"), RegSz, u"t\u00e9xt"));
        step("keys", s.createKey(QStringLiteral("Soft\\c")) && s.createKey(QStringLiteral("Soft\\A\\Deep")));
        // Names the value in a third spelling. The step after it asks for the same value again,
        // when it is already gone.
        step("delete value", s.deleteValue(QStringLiteral("soft\\zel"), QStringLiteral("camel")));
        step("delete missing value", s.deleteValue(QStringLiteral("Soft\\Zel"), QStringLiteral("camel")));
        step("delete branch", s.deleteKey(QStringLiteral("SOFT\\a")));
        step("delete missing key", s.deleteKey(QStringLiteral("Soft\\A")));
        step("delete root", s.deleteKey(QString()));
        {
            // Objects are destroyed in reverse order, so inner ends first and outer after it, both
            // without a commit.
            RegistryTransaction outer(s);
            s.setValue(QStringLiteral("Soft\\Zel"), QStringLiteral("\u00e4RGER"), RegSz, u8("new"));
            s.setValue(QStringLiteral("Soft\\New\\Deep"), QStringLiteral("x"), RegSz, u8("1"));
            RegistryTransaction inner(s);
        }
        // Reports whether the key exists, so "refused" is the wanted outcome here: the key went
        // with the rollback.
        step("after rollback", s.keyExists(QStringLiteral("Soft\\New")));
        {
            RegistryTransaction tx(s);
            s.setValue(QStringLiteral("Soft\\Kept"), QStringLiteral("y"), RegBinary, u8("\x01\x02"));
            // The commit happens before the dump, which is still taken inside the scope of tx.
            step("commit", tx.commit());
        }
        // Uses an empty value name, under a key that was deleted in an earlier step.
        step("deleted key made again", s.setValue(QStringLiteral("Soft\\A"), QString(), RegSz, u8("d")));
        return log;
    }

private slots:
    void namesIgnoreCaseAndKeepIt_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("ASCII") << QStringLiteral("CamelName") << QStringLiteral("camelname") << true;
        QTest::newRow("non-ASCII") << QStringLiteral("\u00c4rger") << QStringLiteral("\u00e4RGER") << true;
        // KELVIN SIGN lower-cases to "k": found from the plain ASCII spelling as well.
        QTest::newRow("sign folding to ASCII") << QStringLiteral("\u212aey") << QStringLiteral("KEY") << true;
        QTest::newRow("different") << QStringLiteral("Name1") << QStringLiteral("name2") << false;
    }

    void namesIgnoreCaseAndKeepIt()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        // When both spellings mean one name, the first one written stays and the second write
        // replaces only the data.
        const QStringList names = same ? QStringList{first} : QStringList{first, second};
        RegistryStore s(path(QTest::currentDataTag()));
        QVERIFY(s.isOpen());
        QVERIFY(s.setValue(QStringLiteral("\\Software\\Zelvanto\\"), first, RegSz, u8("a")));
        QVERIFY(s.keyExists(QStringLiteral("SOFTWARE\\zelvanto")));
        QVERIFY(s.setValue(QStringLiteral("software\\ZELVANTO"), second, RegSz, u8("b")));
        QCOMPARE(s.valueNames(QStringLiteral("Software\\Zelvanto")), names);
        // With equal names the second write replaced "a" by "b"; with different names the first
        // value must be untouched.
        QCOMPARE(s.value(QStringLiteral("Software\\Zelvanto"), first)->data, same ? u8("b") : u8("a"));
        QCOMPARE(s.subKeys(QStringLiteral("Software")), QStringList{QStringLiteral("Zelvanto")});
        // What another connection reads from the file is the same.
        RegistryStore other(path(QTest::currentDataTag()));
        QCOMPARE(other.valueNames(QStringLiteral("Software\\Zelvanto")), names);
        // Holds in both cases: the value found under the second spelling was the last one written.
        QCOMPARE(other.value(QStringLiteral("SOFTWARE\\Zelvanto"), second)->data, u8("b"));
    }

    void enumerationKeepsCreationOrder()
    {
        RegistryStore s(path("order.db"));
        // The empty name is a value name like the others and keeps its place in the order.
        const QStringList names{QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("mid"),
                                QString()};
        for (const QString &n : names)
            QVERIFY(s.setValue(QStringLiteral("K"), n, RegDword, QByteArray(4, '\1')));
        for (const char *k : {"c", "A", "b"})
            QVERIFY(s.createKey(QStringLiteral("K\\") + QLatin1String(k)));
        // Replacing a value keeps its place.
        QVERIFY(s.setValue(QStringLiteral("K"), QStringLiteral("ALPHA"), RegSz, u8("x")));
        // Still spelled "Alpha", and still second, although it was last written as "ALPHA".
        QCOMPARE(s.valueNames(QStringLiteral("K")), names);
        QCOMPARE(s.subKeys(QStringLiteral("K")),
                 (QStringList{QStringLiteral("c"), QStringLiteral("A"), QStringLiteral("b")}));
    }

    void deleteKeyRemovesTheWholeBranch()
    {
        RegistryStore s(path("delete.db"));
        QVERIFY(s.setValue(QStringLiteral("A\\B\\C"), QStringLiteral("v"), RegSz, u8("1")));
        QVERIFY(s.setValue(QStringLiteral("A\\D"), QStringLiteral("v"), RegSz, u8("2")));
        // The other case must find the key, and the delete takes C below it along.
        QVERIFY(s.deleteKey(QStringLiteral("a\\b")));
        QVERIFY(!s.keyExists(QStringLiteral("A\\B\\C")));
        // Deleting what is already gone reports false, and so does the empty path below, which
        // would mean the whole store.
        QVERIFY(!s.deleteKey(QStringLiteral("A\\B")));
        QVERIFY(!s.deleteKey(QString()));
        // Making the same path again must create new keys; a remembered id of the deleted ones
        // would lead nowhere.
        QVERIFY(s.setValue(QStringLiteral("A\\B\\C"), QStringLiteral("v"), RegSz, u8("3")));
        QCOMPARE(s.value(QStringLiteral("A\\B\\C"), QStringLiteral("v"))->data, u8("3"));
        QVERIFY(s.deleteValue(QStringLiteral("A\\D"), QStringLiteral("V")));
        QVERIFY(!s.deleteValue(QStringLiteral("A\\D"), QStringLiteral("V")));
    }

    void rollbackForgetsEverything()
    {
        RegistryStore s(path("rollback.db"));
        QVERIFY(s.setValue(QStringLiteral("K"), QStringLiteral("keep"), RegSz, u8("old")));
        {
            // The braces end both transactions before the checks below read the store again.
            RegistryTransaction outer(s);
            QVERIFY(s.setValue(QStringLiteral("K"), QStringLiteral("keep"), RegSz, u8("new")));
            QVERIFY(s.setValue(QStringLiteral("K\\New\\Deep"), QStringLiteral("x"), RegSz, u8("1")));
            RegistryTransaction inner(s);
            // Inner transaction dropped without commit: the outer one can no longer commit.
        }
        QCOMPARE(s.value(QStringLiteral("K"), QStringLiteral("keep"))->data, u8("old"));
        QVERIFY(!s.keyExists(QStringLiteral("K\\New")));
        // The key-id cache must not remember keys of the rolled-back transaction.
        QVERIFY(s.setValue(QStringLiteral("K\\New\\Deep"), QStringLiteral("y"), RegSz, u8("2")));
        // A value filed under a key id left over from the rollback might still be found through s;
        // a new connection would not find it.
        RegistryStore other(path("rollback.db"));
        QCOMPARE(other.value(QStringLiteral("K\\New\\Deep"), QStringLiteral("y"))->data, u8("2"));
    }

    void savesLargerThanTheCache_data()
    {
        QTest::addColumn<int>("limit");
        // The same save of 100 values runs under both limits, 33554432 and 300, and must give the
        // same result.
        QTest::newRow("cache holds the save") << (32 << 20);
        QTest::newRow("save overflows the cache") << 300;
    }

    void savesLargerThanTheCache()
    {
        QFETCH(int, limit);
        // The limit is static, so it applies to the whole process and is set back further down,
        // before the results are read.
        RegistryStore::setValueCacheLimit(limit);
        const QString db = path(QTest::currentDataTag());
        RegistryStore s(db);
        QVERIFY(s.setValue(QStringLiteral("Software\\Big\\0"), QStringLiteral("N0"), RegSz, u8("old")));
        QVERIFY(bigSave(s, false));
        // Opened after the rolled-back save: only key 0 from the single write before it may be in
        // the file, even if part of the save had left the cache early.
        QCOMPARE(RegistryStore(db).subKeys(QStringLiteral("Software\\Big")),
                 QStringList{QStringLiteral("0")});
        // The writing store itself must have forgotten the rolled-back values too.
        QCOMPARE(s.valueNames(QStringLiteral("Software\\Big\\0")), QStringList{QStringLiteral("N0")});
        QVERIFY(bigSave(s, true));
        RegistryStore::setValueCacheLimit(32 << 20);
        // Checks the store that saved, with whatever it still caches, then a new one that has only
        // the file to go by.
        for (RegistryStore *reader : {&s, new RegistryStore(db)}) {
            QCOMPARE(reader->subKeys(QStringLiteral("Software\\Big")).size(), 20);
            QCOMPARE(reader->value(QStringLiteral("Software\\Big\\0"), QStringLiteral("N0"))->data,
                     u8("again"));
            // N1 was deleted in the same transaction that wrote it; the others keep their order.
            QCOMPARE(reader->valueNames(QStringLiteral("Software\\Big\\1")),
                     (QStringList{QStringLiteral("N0"), QStringLiteral("N2"), QStringLiteral("N3"),
                                  QStringLiteral("N4")}));
            // The last value written in the loop: 19 * 10 + 4.
            QCOMPARE(reader->value(QStringLiteral("Software\\Big\\19"), QStringLiteral("N4"))->data,
                     u8("194"));
            if (reader != &s)
                delete reader;
        }
    }

    void storeOfTheFirstFormatOpens()
    {
        // One row per value, the creation order in a counter.
        const QString db = path("first-format.db");
        // Built with SQLite directly, so the tables are exactly the old ones and the store has to
        // cope with them on opening.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(db.toUtf8().constData(), &raw), SQLITE_OK);
        // The seq numbers run against the row order on purpose of the check: Zeta has 3, Alpha 1,
        // the empty name 4, and 2 belongs to the other key. The counter in meta holds the highest
        // number in use.
        QCOMPARE(sqlite3_exec(
                     raw,
                     "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
                     " lname TEXT NOT NULL, UNIQUE(parent, lname));"
                     "CREATE TABLE vals(key INTEGER NOT NULL, lname TEXT NOT NULL, name TEXT NOT NULL,"
                     " type INTEGER NOT NULL, data BLOB NOT NULL, seq INTEGER NOT NULL,"
                     " PRIMARY KEY(key, lname)) WITHOUT ROWID;"
                     "CREATE TABLE meta(k TEXT PRIMARY KEY, v INTEGER NOT NULL);"
                     "INSERT INTO meta VALUES('seq', 4);"
                     "INSERT INTO keys VALUES(1, 0, 'Software', 'software'), (2, 1, 'Old', 'old');"
                     "INSERT INTO vals VALUES(2, 'zeta', 'Zeta', 1, 'z', 3), (2, 'alpha', 'Alpha', 4,"
                     " x'05000000', 1), (2, '', '', 1, 'd', 4), (1, 'top', 'Top', 1, 't', 2);",
                     nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(raw);
        RegistryStore s(db);
        QVERIFY2(s.isOpen(), qPrintable(s.errorString()));
        // Sorted by seq, that is 1, 3, 4; neither the order of insertion nor the alphabet with the
        // empty name first would give this list.
        QCOMPARE(s.valueNames(QStringLiteral("software\\old")),
                 (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta"), QString()}));
        // The length is given because the data holds zero bytes, which must survive the reading.
        QCOMPARE(s.value(QStringLiteral("Software\\Old"), QStringLiteral("ALPHA"))->data,
                 QByteArray("\x05\0\0\0", 4));
        QCOMPARE(s.value(QStringLiteral("Software"), QStringLiteral("top"))->data, u8("t"));
        // A value added now must come after those taken over from the old file; the next line
        // reads that order through a new connection.
        QVERIFY(s.setValue(QStringLiteral("Software\\Old"), QStringLiteral("new"), RegSz, u8("n")));
        QCOMPARE(RegistryStore(db).valueNames(QStringLiteral("Software\\Old")).last(), QStringLiteral("new"));
    }

    void otherConnectionsSeeChanges()
    {
        RegistryStore a(path("shared.db"));
        RegistryStore b(path("shared.db"));
        QVERIFY(a.setValue(QStringLiteral("X\\Y"), QStringLiteral("v"), RegSz, u8("1")));
        // This read also makes b look up the key, which matters for the delete that follows.
        QCOMPARE(b.value(QStringLiteral("X\\Y"), QStringLiteral("v"))->data, u8("1"));
        QVERIFY(a.deleteKey(QStringLiteral("X")));
        // b cached the id of X\Y; after a's delete it must not find it.
        QVERIFY(!b.keyExists(QStringLiteral("X\\Y")));
        // b has to create the key anew, and a, which deleted it, must find the new one.
        QVERIFY(b.setValue(QStringLiteral("X\\Y"), QStringLiteral("v"), RegSz, u8("2")));
        QCOMPARE(a.value(QStringLiteral("x\\y"), QStringLiteral("V"))->data, u8("2"));
    }

    // Saving settings writes every value again; only those that differ reach the file (each
    // write is a synced commit), and a change of type or a value of another size still does.
    void sameValueWritesNothing()
    {
        const QString file = path("same.db");
        RegistryStore store(file);
        const QString key = QStringLiteral("K");
        QVERIFY(store.setValue(key, QStringLiteral("v"), RegSz, u8("abc")));
        // SQLite appends commits to the "-wal" file beside the database, so an unchanged size
        // shows that nothing was written. Each call asks the file system afresh.
        const auto logSize = [&] { return QFileInfo(file + QStringLiteral("-wal")).size(); };
        const qint64 before = logSize();
        // The name in the other case is still the same value, so this counts as no change.
        QVERIFY(store.setValue(key, QStringLiteral("V"), RegSz, u8("abc")));
        QCOMPARE(logSize(), before);
        QVERIFY(store.setValue(key, QStringLiteral("v"), RegExpandSz, u8("abc")));
        QVERIFY(logSize() > before);
        QCOMPARE(store.value(key, QStringLiteral("v"))->type, uint32_t(RegExpandSz));
        // Same type and same length, one byte different: the content itself has to be compared.
        QVERIFY(store.setValue(key, QStringLiteral("v"), RegExpandSz, u8("abd")));
        QCOMPARE(store.value(key, QStringLiteral("v"))->data, u8("abd"));
    }

    void twoProcessesWriteAtOnce()
    {
        const QString db = path("twoproc.db");
        // Creates the file and its tables first, so that the two children open a finished store.
        // The temporary object closes it again at the end of the statement.
        RegistryStore(db).createKey(QStringLiteral("Software"));
        QList<QProcess *> procs;
        for (const char *who : {"one", "two"}) {
            auto *p = new QProcess(this);
            // A copy for the child; setting the variable in this process would pass it on to later
            // children as well.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("BH_STORE_CHILD"), QStringLiteral("writer:") + QLatin1String(who));
            env.insert(QStringLiteral("BH_STORE_PATH"), db);
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            procs.append(p);
        }
        // Both were started before the first wait, so they run at the same time. An exit code of 3
        // or 4 comes from runChild.
        for (QProcess *p : procs) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        RegistryStore s(db);
        for (const char *who : {"one", "two"}) {
            const QString base = QStringLiteral("Software\\T\\") + QLatin1String(who);
            QCOMPARE(s.subKeys(base).size(), 150);
            // Round 149, value 4: 149 * 10 + 4.
            QCOMPARE(s.value(base + QStringLiteral("\\149"), QStringLiteral("V4"))->data, u8("1494"));
        }
        // 150 names from each process, one0 to one149 and two0 to two149, all under one key.
        QCOMPARE(s.valueNames(QStringLiteral("Software\\T\\Shared")).size(), 300);
    }

    void killedSaveLeavesOldContent()
    {
        const QString db = path("killed.db");
        {
            // The braces close the store before the child opens the file.
            RegistryStore s(db);
            QVERIFY(s.setValue(QStringLiteral("Software\\Big\\0"), QStringLiteral("N0"), RegSz, u8("old")));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BH_STORE_CHILD"), QStringLiteral("endless-save"));
        env.insert(QStringLiteral("BH_STORE_PATH"), db);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        // Returns once "started" arrives, so by then the child has written 2001 values in its open
        // transaction.
        QVERIFY(p.waitForReadyRead(30000));
        // Lets the child go on writing for a moment, so that the kill falls in the middle of the
        // save.
        QThread::msleep(50);
        ::kill(pid_t(p.processId()), SIGKILL);
        // The process must be gone, and its locks with it, before the file is opened again.
        QVERIFY(p.waitForFinished(10000));
        RegistryStore s(db);
        QVERIFY(s.isOpen());
        // The child's very first write set this same value to "new".
        QCOMPARE(s.value(QStringLiteral("Software\\Big\\0"), QStringLiteral("N0"))->data, u8("old"));
        // Of N500, N1000 and the other names the child added to this key, none may be left.
        QCOMPARE(s.valueNames(QStringLiteral("Software\\Big\\0")).size(), 1);
        // The interrupted save must not keep the store from being written again.
        QVERIFY(s.setValue(QStringLiteral("Software\\Big\\0"), QStringLiteral("after"), RegSz, u8("ok")));
    }

    // A store in memory only (what a save is rehearsed in) behaves as a store file does.
    void memoryOnlyStoreBehavesAsAFile()
    {
        RegistryStore file(path("memory-twin.db"));
        RegistryStore memory(RegistryStore::MemoryOnly);
        QVERIFY(memory.isOpen());
        // Two separate stores run the same steps; equal logs mean the same results, order and data
        // after each step.
        QCOMPARE(script(memory), script(file));
    }

    // Opening a store that is already set up takes no write lock: a command started while the
    // program saves opens at once and reads the last committed state.
    void opensWhileAnotherConnectionWrites()
    {
        const QString db = path("busy.db");
        RegistryStore writer(db);
        QVERIFY(writer.setValue(QStringLiteral("K"), QStringLiteral("v"), RegSz, u8("old")));
        // Stays open to the end of the test, so the writer holds its lock while the reader opens
        // and reads.
        RegistryTransaction tx(writer);
        QVERIFY(writer.setValue(QStringLiteral("K"), QStringLiteral("v"), RegSz, u8("new")));
        RegistryStore reader(db);
        QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
        QCOMPARE(reader.value(QStringLiteral("K"), QStringLiteral("v"))->data, u8("old"));
    }

    void unopenableStoreFailsQuietly()
    {
        // No folder can be made below /proc, not even by root, so opening is bound to fail.
        RegistryStore s(QStringLiteral("/proc/no-such-dir/registry.db"));
        QVERIFY(!s.isOpen());
        QVERIFY(!s.errorString().isEmpty());
        // On a store that is not open, writes report failure and reads come back empty.
        QVERIFY(!s.setValue(QStringLiteral("K"), QStringLiteral("v"), RegSz, u8("1")));
        QVERIFY(!s.value(QStringLiteral("K"), QStringLiteral("v")));
        QVERIFY(s.subKeys(QStringLiteral("K")).isEmpty());
    }
};

// Written out instead of using the Qt macro because the program also serves as its own child
// process.
int main(int argc, char **argv)
{
    // Looked at before anything else: with the variable set, the process does the child's work and
    // never starts the tests, which would otherwise start children of their own.
    const QString child = qEnvironmentVariable("BH_STORE_CHILD");
    if (!child.isEmpty())
        return runChild(child, qEnvironmentVariable("BH_STORE_PATH"));
    // Needed by the tests for applicationFilePath() and for running the child processes.
    QCoreApplication app(argc, argv);
    TestRegistryStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_registrystore.moc"
