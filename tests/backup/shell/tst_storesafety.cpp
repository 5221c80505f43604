// The settings store as the shipped programs treat it: passwords imported from a script never
// reach the files in the clear, every file made is the owner's alone, and a damaged store is
// reported (with SQLite's diagnosis) and never written over.
#include "tests/BuiltPrograms.h"

#include "backup/config/Constants.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using Outcome = testkit::ProgramOutcome;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

const char MainPassword[] = "Main-Secret-4711";
const char CryptPassword[] = "Crypt-Secret-0815";
const char MailPassword[] = "Mail-Secret-2342";

} // namespace

class TestStoreSafety : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_pristine;  // a sound store with several tasks
    QString m_firstTask; // the ID of one of them

    QString bin(const char *name) const { return testkit::builtProgram(name); }
    QString path(const QString &rel) const { return m_dir.filePath(rel); }

    QProcessEnvironment env() const { return testkit::privateEnvironment(m_dir.path()); }

    Outcome start(const QString &program, const QStringList &args)
    {
        return testkit::runProgram(program, args, env());
    }
    Outcome ctl(const QString &store, const QStringList &args)
    {
        return start(bin("brackenholdctl"), QStringList{QStringLiteral("--registry"), store} + args);
    }

    // Saves tasks into `store` through the task collection, then writes SQLite's log back
    // into the file, so that the file alone holds the store.
    QStringList makeTasks(const QString &store, int count)
    {
        QStringList ids;
        {
            platform::RegistryStore::setDefaultPath(store);
            TMainData data;
            data.LoadAll();
            for (int i = 0; i < count; ++i) {
                TTask *t = data.CreateTask(QString());
                t->Name = QStringLiteral("Task %1 ").arg(i) + QString(300, QLatin1Char('n'));
                t->SourceFolders = {TSourceFolder{path(QStringLiteral("src%1/").arg(i)), true, {}}};
                t->DestLocal = path(QStringLiteral("dst%1/").arg(i));
                t->Schedules.clear();
                ids << t->ID;
            }
            if (!data.SaveAll())
                ids.clear();
        }
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(store).constData(), &db) != SQLITE_OK
            || sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
            ids.clear();
        sqlite3_close(db);
        return ids;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(bin("brackenholdctl")));
        QVERIFY(QFile::exists(bin("brackenhold")));
        m_pristine = path(QStringLiteral("pristine/registry.db"));
        const QStringList ids = makeTasks(m_pristine, 12);
        QCOMPARE(ids.size(), 12);
        m_firstTask = ids.first();
        QCOMPARE(QFileInfo(m_pristine + QStringLiteral("-wal")).size(), 0);
        QVERIFY(QFileInfo(m_pristine).size() >= 8 * 4096);
    }

    // A script's passwords are protected as they are imported: their text is in none of the
    // store's files, every file made is 0600, the task still reads its password, and the
    // export carries it in the protected form only.
    void importedPasswordsNeverInTheClear()
    {
        const QString source = path(QStringLiteral("import/source.db"));
        const QStringList ids = makeTasks(source, 1);
        QCOMPARE(ids.size(), 1);
        const QString script = path(QStringLiteral("import/settings.reg"));
        QCOMPARE(ctl(source, {QStringLiteral("export"), script}).rc, 0);
        QByteArray text = readAll(script);
        // The task's own (empty) password line gets the password.
        QCOMPARE(text.count("\"CryptPassword\"=\"\"\r\n"), 1);
        text.replace("\"CryptPassword\"=\"\"\r\n",
                     QByteArray("\"CryptPassword\"=\"") + CryptPassword + "\"\r\n");
        text += QByteArray("\r\n[HKEY_CURRENT_USER\\") + RegBranchPath + "\\Main]\r\n\"Password\"=\""
                + MainPassword + "\"\r\n\"EmailSmtpServerAuthPassword\"=\"" + MailPassword + "\"\r\n";
        QVERIFY(writeAll(script, text));

        const QString store = path(QStringLiteral("import/config/registry.db"));
        const Outcome imported = ctl(store, {QStringLiteral("import"), script});
        QVERIFY2(imported.rc == 0, imported.err.constData());
        for (const QString &file : {store, store + QStringLiteral("-wal"), store + QStringLiteral("-shm"),
                                    path(QStringLiteral("import/config/registry.key"))}) {
            if (!QFile::exists(file))
                continue;
            QCOMPARE(modeOf(file), 0600);
            const QByteArray bytes = readAll(file);
            for (const char *secret : {MainPassword, CryptPassword, MailPassword})
                QVERIFY2(!bytes.contains(secret),
                         qPrintable(file + QLatin1String(": ") + QLatin1String(secret)));
        }
        QVERIFY(QFile::exists(path(QStringLiteral("import/config/registry.key"))));

        {
            platform::RegistryStore::setDefaultPath(store);
            TMainData data;
            data.LoadAll();
            QVERIFY(data.FindById(ids.first()));
            QCOMPARE(data.FindById(ids.first())->CryptPassword, QString::fromLatin1(CryptPassword));
        }

        const QString exported = path(QStringLiteral("import/exported.reg"));
        QCOMPARE(ctl(store, {QStringLiteral("export"), exported}).rc, 0);
        QCOMPARE(modeOf(exported), 0600);
        const QByteArray out = readAll(exported);
        QVERIFY(out.contains("\"CryptPassword\"=\"protected:v1:"));
        QVERIFY(out.contains("\"Password\"=\"protected:v1:"));
        for (const char *secret : {MainPassword, CryptPassword, MailPassword})
            QVERIFY2(!out.contains(secret), secret);

        // The export imports again as it is: the protected values stay readable.
        const QString again = path(QStringLiteral("import/config/again.db"));
        QFile::copy(path(QStringLiteral("import/config/registry.key")),
                    path(QStringLiteral("import/config/again.key")));
        QCOMPARE(ctl(again, {QStringLiteral("import"), exported}).rc, 0);
        {
            platform::RegistryStore::setDefaultPath(again);
            TMainData data;
            data.LoadAll();
            QVERIFY(data.FindById(ids.first()));
            QCOMPARE(data.FindById(ids.first())->CryptPassword, QString::fromLatin1(CryptPassword));
        }
    }

    void damagedStoreIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("writes"); // the command would write: the file goes aside
        for (const char *damage : {"truncated", "random", "middle"}) {
            QTest::addRow("%s list", damage) << damage << "list" << false;
            QTest::addRow("%s check", damage) << damage << "check" << false;
            QTest::addRow("%s run", damage) << damage << "run" << true;
            QTest::addRow("%s import", damage) << damage << "import" << true;
            QTest::addRow("%s headless", damage) << damage << "headless" << true;
        }
    }

    // Whatever the damage, every command names the store and SQLite's diagnosis, ends with
    // status 1, and leaves the damaged bytes as they were: in place, or aside under a name
    // it gives.
    void damagedStoreIsReportedAndKept()
    {
        QFETCH(QString, damage);
        QFETCH(QString, command);
        QFETCH(bool, writes);
        const QString dir = path(QStringLiteral("damaged/%1-%2/").arg(damage, command));
        QVERIFY(QDir().mkpath(dir));
        const QString store = dir + QStringLiteral("registry.db");
        QByteArray bytes = readAll(m_pristine);
        if (damage == QLatin1String("truncated")) {
            bytes.truncate(bytes.size() / 2);
        } else if (damage == QLatin1String("random")) {
            bytes.resize(64 * 1024);
            for (char &c : bytes)
                c = char(QRandomGenerator::global()->bounded(256));
        } else {
            // The pages of the middle third, headers and all.
            const qsizetype pages = bytes.size() / 4096;
            for (qsizetype i = pages / 3 * 4096; i < 2 * pages / 3 * 4096; ++i)
                bytes[i] = char(0xA5);
        }
        QVERIFY(writeAll(store, bytes));
        const QString script = dir + QStringLiteral("small.reg");
        QVERIFY(writeAll(
            script, QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"A\"=\"b\"\r\n")));

        Outcome o;
        if (command == QLatin1String("headless"))
            o = start(bin("brackenhold"), {QStringLiteral("--headless"), QStringLiteral("--registry"), store,
                                           QStringLiteral("/EXITNOW")});
        else if (command == QLatin1String("run"))
            o = ctl(store, {command, m_firstTask});
        else if (command == QLatin1String("import"))
            o = ctl(store, {command, script});
        else
            o = ctl(store, {command});
        QCOMPARE(o.rc, 1);
        QVERIFY2(o.err.contains(store.toUtf8() + " is damaged: "), o.err.constData());
        QVERIFY2(o.err.contains("malformed") || o.err.contains("not a database"), o.err.constData());
        QVERIFY2(!o.err.contains("no transaction"), o.err.constData());

        QStringList aside = QDir(dir).entryList({QStringLiteral("registry.db.damaged-*")}, QDir::Files);
        aside.removeIf([](const QString &name) {
            return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"));
        });
        if (writes) {
            QCOMPARE(aside.size(), 1);
            QVERIFY2(o.err.contains("kept aside as " + (dir + aside.first()).toUtf8()), o.err.constData());
            QVERIFY(readAll(dir + aside.first()) == bytes);
            QVERIFY(!QFile::exists(store) || readAll(store) != bytes || QFileInfo(store).size() == 0);
        } else {
            QVERIFY(aside.isEmpty());
            QVERIFY(readAll(store) == bytes);
        }
    }

    // The check of a sound store passes; the store is left as it was.
    void checkOfASoundStore()
    {
        const QString store = path(QStringLiteral("sound/registry.db"));
        QVERIFY(writeAll(store, readAll(m_pristine)));
        const Outcome o = ctl(store, {QStringLiteral("check")});
        QVERIFY2(o.rc == 0, o.err.constData());
        QCOMPARE(ctl(store, {QStringLiteral("list")}).out.count('\n'), 12);
    }

    // Every connection is closed at exit, so SQLite folds its log back into the file. A
    // connection left open kept a log that grew with every run, and the next start read all
    // of it again.
    void programsCloseTheStore_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("list") << QStringList{QStringLiteral("list")};
        QTest::newRow("run") << QStringList{QStringLiteral("run"), m_firstTask};
        QTest::newRow("set") << QStringList{QStringLiteral("set"), m_firstTask,
                                            QStringLiteral("Log\\IncludeSkipping=0")};
    }
    void programsCloseTheStore()
    {
        QFETCH(QStringList, args);
        const QString store = path(QStringLiteral("close/%1/registry.db").arg(QTest::currentDataTag()));
        QVERIFY(writeAll(store, readAll(m_pristine)));
        ctl(store, args);
        QVERIFY(!QFile::exists(store + QStringLiteral("-wal")));
        QCOMPARE(ctl(store, {QStringLiteral("list")}).out.count('\n'), 12);
    }
};

QTEST_GUILESS_MAIN(TestStoreSafety)
#include "tst_storesafety.moc"
