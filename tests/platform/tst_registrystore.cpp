// The settings store: names, enumeration order, transactions, two processes, a killed save.
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace platform;

static QByteArray u8(const char *s) { return QByteArray(s); }

// Child modes, run by re-executing this binary with BH_STORE_CHILD set.
static int runChild(const QString &mode, const QString &path)
{
    RegistryStore store(path);
    if (!store.isOpen())
        return 3;
    if (mode.startsWith(QLatin1String("writer:"))) {
        const QString who = mode.mid(7);
        for (int i = 0; i < 150; ++i) {
            RegistryTransaction tx(store);
            for (int j = 0; j < 5; ++j)
                store.setValue(QStringLiteral("Software\\T\\%1\\%2").arg(who).arg(i), QStringLiteral("V%1").arg(j),
                               RegSz, QByteArray::number(i * 10 + j));
            if (!tx.commit())
                return 4;
        }
        return 0;
    }
    if (mode == QLatin1String("endless-save")) {
        // One huge save that never commits: the parent kills us in the middle of it.
        store.beginTransaction();
        for (int i = 0;; ++i) {
            store.setValue(QStringLiteral("Software\\Big\\%1").arg(i % 500), QStringLiteral("N%1").arg(i), RegSz,
                           "new");
            if (i == 2000)
                std::fprintf(stdout, "started\n"), std::fflush(stdout);
        }
    }
    return 2;
}

class TestRegistryStore : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const char *name) { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void namesIgnoreCaseAndKeepIt()
    {
        RegistryStore s(path("names.db"));
        QVERIFY(s.isOpen());
        QVERIFY(s.setValue(QStringLiteral("\\Software\\Zelvanto\\"), QStringLiteral("CamelName"), RegSz, u8("a")));
        QVERIFY(s.keyExists(QStringLiteral("SOFTWARE\\zelvanto")));
        QVERIFY(s.setValue(QStringLiteral("software\\ZELVANTO"), QStringLiteral("camelname"), RegSz, u8("b")));
        QCOMPARE(s.valueNames(QStringLiteral("Software\\Zelvanto")), QStringList{QStringLiteral("CamelName")});
        QCOMPARE(s.value(QStringLiteral("Software\\Zelvanto"), QStringLiteral("CAMELNAME"))->data, u8("b"));
        QCOMPARE(s.subKeys(QStringLiteral("Software")), QStringList{QStringLiteral("Zelvanto")});
    }

    void enumerationKeepsCreationOrder()
    {
        RegistryStore s(path("order.db"));
        const QStringList names{QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("mid"), QString()};
        for (const QString &n : names)
            QVERIFY(s.setValue(QStringLiteral("K"), n, RegDword, QByteArray(4, '\1')));
        for (const char *k : {"c", "A", "b"})
            QVERIFY(s.createKey(QStringLiteral("K\\") + QLatin1String(k)));
        // Replacing a value keeps its place.
        QVERIFY(s.setValue(QStringLiteral("K"), QStringLiteral("ALPHA"), RegSz, u8("x")));
        QCOMPARE(s.valueNames(QStringLiteral("K")), names);
        QCOMPARE(s.subKeys(QStringLiteral("K")), (QStringList{QStringLiteral("c"), QStringLiteral("A"), QStringLiteral("b")}));
    }

    void deleteKeyRemovesTheWholeBranch()
    {
        RegistryStore s(path("delete.db"));
        QVERIFY(s.setValue(QStringLiteral("A\\B\\C"), QStringLiteral("v"), RegSz, u8("1")));
        QVERIFY(s.setValue(QStringLiteral("A\\D"), QStringLiteral("v"), RegSz, u8("2")));
        QVERIFY(s.deleteKey(QStringLiteral("a\\b")));
        QVERIFY(!s.keyExists(QStringLiteral("A\\B\\C")));
        QVERIFY(!s.deleteKey(QStringLiteral("A\\B")));
        QVERIFY(!s.deleteKey(QString()));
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
        RegistryStore other(path("rollback.db"));
        QCOMPARE(other.value(QStringLiteral("K\\New\\Deep"), QStringLiteral("y"))->data, u8("2"));
    }

    void otherConnectionsSeeChanges()
    {
        RegistryStore a(path("shared.db"));
        RegistryStore b(path("shared.db"));
        QVERIFY(a.setValue(QStringLiteral("X\\Y"), QStringLiteral("v"), RegSz, u8("1")));
        QCOMPARE(b.value(QStringLiteral("X\\Y"), QStringLiteral("v"))->data, u8("1"));
        QVERIFY(a.deleteKey(QStringLiteral("X")));
        // b cached the id of X\Y; after a's delete it must not find it.
        QVERIFY(!b.keyExists(QStringLiteral("X\\Y")));
        QVERIFY(b.setValue(QStringLiteral("X\\Y"), QStringLiteral("v"), RegSz, u8("2")));
        QCOMPARE(a.value(QStringLiteral("x\\y"), QStringLiteral("V"))->data, u8("2"));
    }

    void twoProcessesWriteAtOnce()
    {
        const QString db = path("twoproc.db");
        RegistryStore(db).createKey(QStringLiteral("Software"));
        QList<QProcess *> procs;
        for (const char *who : {"one", "two"}) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("BH_STORE_CHILD"), QStringLiteral("writer:") + QLatin1String(who));
            env.insert(QStringLiteral("BH_STORE_PATH"), db);
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {});
            procs.append(p);
        }
        for (QProcess *p : procs) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        RegistryStore s(db);
        for (const char *who : {"one", "two"}) {
            const QString base = QStringLiteral("Software\\T\\") + QLatin1String(who);
            QCOMPARE(s.subKeys(base).size(), 150);
            QCOMPARE(s.value(base + QStringLiteral("\\149"), QStringLiteral("V4"))->data, u8("1494"));
        }
    }

    void killedSaveLeavesOldContent()
    {
        const QString db = path("killed.db");
        {
            RegistryStore s(db);
            QVERIFY(s.setValue(QStringLiteral("Software\\Big\\0"), QStringLiteral("N0"), RegSz, u8("old")));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BH_STORE_CHILD"), QStringLiteral("endless-save"));
        env.insert(QStringLiteral("BH_STORE_PATH"), db);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(p.waitForReadyRead(30000));
        QThread::msleep(50);
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        RegistryStore s(db);
        QVERIFY(s.isOpen());
        QCOMPARE(s.value(QStringLiteral("Software\\Big\\0"), QStringLiteral("N0"))->data, u8("old"));
        QCOMPARE(s.valueNames(QStringLiteral("Software\\Big\\0")).size(), 1);
        QVERIFY(s.setValue(QStringLiteral("Software\\Big\\0"), QStringLiteral("after"), RegSz, u8("ok")));
    }

    void unopenableStoreFailsQuietly()
    {
        RegistryStore s(QStringLiteral("/proc/no-such-dir/registry.db"));
        QVERIFY(!s.isOpen());
        QVERIFY(!s.errorString().isEmpty());
        QVERIFY(!s.setValue(QStringLiteral("K"), QStringLiteral("v"), RegSz, u8("1")));
        QVERIFY(!s.value(QStringLiteral("K"), QStringLiteral("v")));
        QVERIFY(s.subKeys(QStringLiteral("K")).isEmpty());
    }
};

int main(int argc, char **argv)
{
    const QString child = qEnvironmentVariable("BH_STORE_CHILD");
    if (!child.isEmpty())
        return runChild(child, qEnvironmentVariable("BH_STORE_PATH"));
    QCoreApplication app(argc, argv);
    TestRegistryStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_registrystore.moc"
