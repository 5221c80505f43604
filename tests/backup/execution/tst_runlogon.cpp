// End-to-end runs of tasks that run as another user. A real log-on needs root: the test then
// adds a throw-away account to private copies of the account files, bind-mounted over the real
// ones in a mount namespace of its own, so the machine's accounts never change.
#include "tst_ctl_run.h"
#include "tst_private_mounts.h"
#include "tst_runner_fixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

class TestRunLogon : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    TRecordingAlerts m_alerts;
    QString m_root;
    int m_case = 0;
    QString m_user;     // the throw-away account; empty when it could not be made
    QString m_password; // its password, made up for this run
    uint m_uid = 0;
    QString m_noAccount; // why there is no throw-away account

    QString fresh()
    {
        m_root = m_home.path() + QStringLiteral("/case%1").arg(++m_case);
        QDir().mkpath(src());
        return m_root;
    }
    QString src() const { return m_root + QStringLiteral("/src/"); }
    QString record() const { return m_root + QStringLiteral("/record"); }

    // Adds one line to a private copy of an account file and puts the copy over the original.
    bool extend(const QString &file, const QByteArray &line, QString *why)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            *why = file + QStringLiteral(" cannot be read");
            return false;
        }
        const QString copy = m_home.path() + QStringLiteral("/etc/") + QFileInfo(file).fileName();
        QByteArray text = in.readAll();
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        writeFile(copy, text + line + '\n', -1);
        QFile::setPermissions(copy, QFileInfo(file).permissions());
        return privatemounts::bindFile(copy, file, why);
    }

    bool makeAccount(QString *why)
    {
        if (!privatemounts::enter(why))
            return false;
        QProcess openssl;
        m_password = QString::number(QRandomGenerator::system()->generate64(), 36);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-stdin")});
        openssl.write(m_password.toUtf8() + '\n');
        openssl.closeWriteChannel();
        if (!openssl.waitForFinished(10000) || openssl.exitCode() != 0) {
            *why = QStringLiteral("openssl cannot make a password hash");
            return false;
        }
        const QByteArray hash = openssl.readAllStandardOutput().trimmed();
        uint uid = 61000;
        while (::getpwuid(uid))
            ++uid;
        const QByteArray name = "bhrun" + QByteArray::number(::getpid() % 100000);
        const QByteArray id = QByteArray::number(uid);
        const QByteArray days = QByteArray::number(qint64(::time(nullptr) / 86400));
        if (!extend(QStringLiteral("/etc/passwd"),
                    name + ":x:" + id + ':' + id + "::/nonexistent:/usr/sbin/nologin", why)
            || !extend(QStringLiteral("/etc/group"), name + ":x:" + id + ':', why)
            || !extend(QStringLiteral("/etc/shadow"), name + ':' + hash + ':' + days + ":0:99999:7:::", why))
            return false;
        if (!::getpwnam(name.constData())) {
            *why = QStringLiteral("the private account is not visible to the system's look-ups");
            return false;
        }
        m_user = QString::fromLatin1(name);
        m_uid = uid;
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The account must be able to reach the test folders.
        QFile::setPermissions(m_home.path(), QFile::permissions(m_home.path()) | QFile::ReadOther
                                                 | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/state")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
        SetAlertSink(&m_alerts);
        if (!makeAccount(&m_noAccount))
            m_user.clear();
        writeFile(m_home.path() + QStringLiteral("/prog.sh"), "#!/bin/sh\necho \"$2\" >> \"$1\"\n", -1);
        QFile::setPermissions(m_home.path() + QStringLiteral("/prog.sh"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void init()
    {
        m_alerts.answers.clear();
        m_alerts.asked.clear();
    }
    void cleanupTestCase() { SetAlertSink(nullptr); }

    void failedLogOn_data()
    {
        QTest::addColumn<QString>("user"); // "*" = the throw-away account
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password")
            << QStringLiteral("*") << true << QStringLiteral("Authentication failure");
        QTest::newRow("unknown user")
            << QStringLiteral("bh-nobody-here") << true << QStringLiteral("Authentication failure");
        QTest::newRow("program not running as root")
            << QStringLiteral("root") << false << QStringLiteral("Operation not permitted");
    }
    void failedLogOn()
    {
        QFETCH(QString, user);
        QFETCH(bool, asRoot);
        QFETCH(QString, reason);
        if (asRoot != (::geteuid() == 0))
            QSKIP(asRoot ? "a log-on is only attempted when the program runs as root"
                         : "the refusal without root cannot be seen while the tests run as root");
        if (user == QLatin1String("*")) {
            if (m_user.isEmpty())
                QSKIP(qPrintable(QStringLiteral("no throw-away account: ") + m_noAccount));
            user = m_user;
        }
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        auto task = makeTask({src()}, m_root + QStringLiteral("/dst/"));
        task->AuthUser = user;
        task->AuthPassword = QStringLiteral("not-the-password");
        task->RunProgramsBefore = task->RunProgramsAfter = true;
        task->BeforeProgramName = QStringLiteral("%1/prog.sh %2 before").arg(m_home.path(), record());
        task->AfterProgramName = QStringLiteral("%1/prog.sh %2 after").arg(m_home.path(), record());
        const TRunOutcome r = runTask(*task);
        const QString log = r.lines.join(QLatin1Char('\n'));
        QVERIFY2(r.aborted && !r.finished, qPrintable(log));
        QVERIFY2(r.has(QStringLiteral("ERROR: Login failed! %1.").arg(reason)), qPrintable(log));
        QVERIFY(!r.has(QStringLiteral("is now running as")));
        QVERIFY(!r.has(QStringLiteral("Copying")));
        QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/dst")));
        // The run-before step still runs; the stopped run then skips the run-after program.
        QCOMPARE(readFile(record()), QByteArray("before\n"));
        QVERIFY(!r.has(QStringLiteral("Log summary")));
        QVERIFY(!r.lines.join(QString()).contains(task->AuthPassword));
    }

    void runsAsTheUser()
    {
        if (m_user.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no throw-away account: ") + m_noAccount));
        fresh();
        QFile::setPermissions(m_root, QFile::permissions(m_root) | QFile::ReadOther | QFile::ExeOther);
        writeFile(src() + QStringLiteral("a.txt"), "A");
        writeFile(src() + QStringLiteral("secret.txt"), "S");
        QFile::setPermissions(src() + QStringLiteral("secret.txt"), QFile::ReadOwner | QFile::WriteOwner);
        const QString out = m_root + QStringLiteral("/out");
        QDir().mkpath(out);
        QVERIFY(::chown(QFile::encodeName(out).constData(), m_uid, m_uid) == 0);
        const QString dst = out + QStringLiteral("/dst/");
        auto task = makeTask({src()}, dst);
        task->AuthUser = m_user;
        task->AuthPassword = m_password;
        const TRunOutcome r = runTask(*task);
        const QString log = r.lines.join(QLatin1Char('\n'));
        QVERIFY2(r.finished, qPrintable(log));
        QVERIFY2(r.has(QStringLiteral("Task thread is now running as \"%1\".").arg(m_user)), qPrintable(log));
        // What the worker writes belongs to the user...
        QCOMPARE(readFile(dst + QStringLiteral("a.txt")), QByteArray("A"));
        QCOMPARE(QFileInfo(dst + QStringLiteral("a.txt")).ownerId(), m_uid);
        QCOMPARE(QFileInfo(dst).ownerId(), m_uid);
        QCOMPARE(QFileInfo(dst + task->IndexFileName()).ownerId(), m_uid);
        // ...and it reads only what the user may read.
        QVERIFY(!QFileInfo::exists(dst + QStringLiteral("secret.txt")));
        // A file the user may not open is a failed copy with the system's reason, not "in use".
        QVERIFY2(
            r.has(QStringLiteral("Can't copy file \"%1secret.txt\" to \"%2secret.txt\"! (Description: %3; "
                                 "System error code: %4).")
                      .arg(src(), dst, QString::fromLocal8Bit(std::strerror(EACCES)))
                      .arg(EACCES)),
            qPrintable(log));
        QVERIFY2(!r.has(QStringLiteral("Skipping in use file \"%1secret.txt\".").arg(src())),
                 qPrintable(log));
        // The test's own thread kept its identity.
        writeFile(m_root + QStringLiteral("/mine"), "x");
        QCOMPARE(QFileInfo(m_root + QStringLiteral("/mine")).ownerId(), uint(::geteuid()));
        QVERIFY(!log.contains(m_password));
    }

    // PAM is opened by the first log-on, not at the program's start. When it cannot be loaded
    // the real program's run stops with a log-on failure that names the library and the
    // loader's reason, and copies nothing. A file that is no library, found first through
    // LD_LIBRARY_PATH, stands in for a missing or broken libpam.
    void runWithoutThePamLibrary()
    {
        if (::geteuid() != 0)
            QSKIP("a log-on is only attempted when the program runs as root");
        fresh();
        writeFile(src() + QStringLiteral("a.txt"), "A");
        const QString fake = m_root + QStringLiteral("/broken-libs/libpam.so.0");
        writeFile(fake, "not a shared library\n", -1);
        const ctlrun::Session session(m_root);
        const QString dst = m_root + QStringLiteral("/dst/");
        const QString id = session.AddTask(src(), dst, [](TTask &t) {
            t.AuthUser = QStringLiteral("root");
            t.AuthPassword = QStringLiteral("not-the-password");
        });
        QVERIFY(!id.isEmpty());

        const QByteArray before = qgetenv("LD_LIBRARY_PATH");
        qputenv("LD_LIBRARY_PATH", QFile::encodeName(QFileInfo(fake).path()));
        const QStringList lines = session.Run(id);
        before.isNull() ? qunsetenv("LD_LIBRARY_PATH") : qputenv("LD_LIBRARY_PATH", before);

        const QString out = lines.join(QLatin1Char('\n'));
        QCOMPARE(session.ExitCode(), 1);
        const QStringList failed =
            ctlrun::linesWith(lines, QStringLiteral("ERROR: Login failed! libpam.so.0 cannot be loaded: "));
        QVERIFY2(failed.size() == 1 && failed.first().contains(fake), qPrintable(out));
        QVERIFY2(ctlrun::linesWith(lines, QStringLiteral("is now running as")).isEmpty(), qPrintable(out));
        QVERIFY(!QFileInfo::exists(dst + QStringLiteral("a.txt")));
    }
};

QTEST_GUILESS_MAIN(TestRunLogon)
#include "tst_runlogon.moc"
