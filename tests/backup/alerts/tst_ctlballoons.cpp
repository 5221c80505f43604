// Balloons of a run of the real brackenholdctl: without a notification-area icon they go out as
// desktop notifications through the notification module, and reach a notification server on a
// private session bus.
#include "NotificationServer.h"
#include "tests/BuiltPrograms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCtlBalloons : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    NotificationServer m_server;
    bool m_haveBus = false;
    int m_case = 0;

    testkit::ProgramOutcome ctl(const QString &root, const QStringList &args, const QString &bus = {})
    {
        QProcessEnvironment env = testkit::privateEnvironment(root);
        if (!bus.isEmpty())
            env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
        return testkit::runProgram(testkit::builtProgram("brackenholdctl"),
                                   QStringList{"--registry", root + "/registry.db"} + args, env);
    }

private slots:
    void initTestCase() { m_haveBus = m_server.Start(); }
    void cleanupTestCase() { m_server.Stop(); }

    void balloonsOfARun_data()
    {
        QTest::addColumn<QStringList>("kinds"); // the events that raise a balloon
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<QStringList>("shown"); // icon, then how the text begins, of each
        QTest::newRow("finished") << QStringList{"Finish"} << true
                                  << QStringList{"dialog-information", "Task finished."};
        QTest::newRow("started and finished")
            << QStringList{"Start", "Finish"} << true
            << QStringList{"dialog-information", "Task started.", "dialog-information", "Task finished."};
        QTest::newRow("errors") << QStringList{"Error"} << false
                                << QStringList{"dialog-error", "ERROR: Source folder \"", "dialog-error",
                                               "ERROR: Folder \""};
    }
    void balloonsOfARun()
    {
        if (!m_haveBus)
            QSKIP("no dbus-daemon to carry desktop notifications");
        QFETCH(QStringList, kinds);
        QFETCH(bool, sourceExists);
        QFETCH(QStringList, shown);
        const QString root = m_home.path() + QStringLiteral("/case%1").arg(++m_case);
        QVERIFY(QDir().mkpath(root + "/src"));
        QFile file(root + "/src/a.txt");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("a") == 1);
        file.close();
        const QString source = root + (sourceExists ? "/src/" : "/no-such-folder/");

        const testkit::ProgramOutcome made =
            ctl(root, {"new", "Balloons", "--source", source, "--dest", root + "/dst/"});
        QCOMPARE(made.rc, 0);
        const QString id = QString::fromUtf8(made.out).trimmed();
        QStringList set{"set", id, "EventAlerts\\UseDefault=0"};
        for (const char *mode : {"Manual", "Scheduled"}) {
            for (const char *kind : {"Start", "File", "DiskSpan", "Error", "Warning", "Finish"}) {
                set << QStringLiteral("EventAlerts\\%1%2Balloon=%3")
                           .arg(mode, kind, kinds.contains(kind) ? "1" : "0");
            }
        }
        QCOMPARE(ctl(root, set).rc, 0);

        const int before = int(m_server.shown.size());
        const int left = m_server.Left();
        const testkit::ProgramOutcome run = ctl(root, {"run", id}, m_server.Address());
        QVERIFY2(run.rc == (sourceExists ? 0 : 1), run.out + run.err);
        QVERIFY2(!run.err.contains("notification module"), run.err);
        QTRY_COMPARE(m_server.Left(), left + 1);
        QStringList got;
        for (const NotificationServer::Shown &n : m_server.shown.mid(before)) {
            QCOMPARE(n.app, QStringLiteral("Brackenhold"));
            QCOMPARE(n.summary, QStringLiteral("Balloons"));
            QCOMPARE(n.expire, 10000);
            const QString expected = shown.value(got.size() + 1);
            got << n.icon << (n.body.startsWith(expected) ? expected : n.body);
        }
        QCOMPARE(got, shown);
    }
};

QTEST_GUILESS_MAIN(TestCtlBalloons)
#include "tst_ctlballoons.moc"
