// Start with the session: the XDG autostart entry stands for the Run value.
#include "platform/Autostart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each step builds on the one before: nothing there, added, read back from disk, removed.
class TestAutostart : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs before the tests, so the entry is written below the temporary folder and the user's own
    // autostart folder stays untouched.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8()); }

    void addTestRemove()
    {
        QVERIFY(!platform::RunValueExists());
        QVERIFY(platform::AddRunValue(QStringLiteral("/opt/my apps/brackenhold")));
        QVERIFY(platform::RunValueExists());
        QCOMPARE(platform::AutostartEntryPath(),
                 m_dir.path() + QStringLiteral("/autostart/brackenhold.desktop"));
        QFile f(platform::AutostartEntryPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // The path holds a space, so it must stand in quotes with the argument outside them. The
        // newlines around the searched text make it match one whole line.
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"/opt/my apps/brackenhold\" /SYSTEMSTARTUP\n")),
                 qPrintable(text));
        QVERIFY(platform::RemoveRunValue());
        QVERIFY(!platform::RunValueExists());
        QVERIFY(platform::RemoveRunValue()); // removing what is not there is no failure
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
