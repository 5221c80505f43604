// System-wide hot keys on a real X11 display (Xvfb): a grab that xdotool's key press reaches,
// with Num Lock on as well, a combination already held by another client refused, one held by
// this program under another identifier refused, and a clear reason without a display or
// without a loadable XCB.
#include "XvfbDisplay.h"

#include "platform/X11HotKeyRegistrar.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using platform::HotKeyRegistrar;
using platform::X11HotKeyRegistrar;

class TestX11HotKeys : public QObject
{
    Q_OBJECT
    XvfbDisplay *m_x = nullptr;

    // Set in the child copy of this test that runs with a broken XCB (brokenXcbGivesAReason).
    static QString brokenXcb() { return qEnvironmentVariable("BH_TEST_BROKEN_XCB"); }

    bool xdotool(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        if (!brokenXcb().isEmpty()) {
            qputenv("DISPLAY", ":0"); // never reached: the library fails first
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed (scripts/setup installs it)");
        m_x = new XvfbDisplay;
        if (!m_x->available())
            QSKIP(qPrintable(m_x->reason()));
        qputenv("DISPLAY", m_x->display().toUtf8());
        qunsetenv("WAYLAND_DISPLAY");
    }
    void cleanupTestCase() { delete m_x; }

    void keysyms_data()
    {
        QTest::addColumn<uint>("vk");
        QTest::addColumn<uint>("keysym");
        QTest::newRow("A") << 0x41u << 0x61u;
        QTest::newRow("Z") << 0x5Au << 0x7Au;
        QTest::newRow("7") << 0x37u << 0x37u;
        QTest::newRow("F1") << 0x70u << 0xffbeu;
        QTest::newRow("F12") << 0x7Bu << 0xffc9u;
        QTest::newRow("keypad 3") << 0x63u << 0xffb3u;
        QTest::newRow("Home") << 0x24u << 0xff50u;
        QTest::newRow("Delete") << 0x2Eu << 0xffffu;
        QTest::newRow("OEM minus") << 0xBDu << 0x2du;
        QTest::newRow("none") << 0xFFu << 0u;
    }
    void keysyms()
    {
        QFETCH(uint, vk);
        QFETCH(uint, keysym);
        QCOMPARE(X11HotKeyRegistrar::keysymForVirtualKey(vk), keysym);
    }

    void pressReachesTheGrab()
    {
        X11HotKeyRegistrar r;
        QVERIFY2(r.isAvailable(), qPrintable(r.unavailableReason()));
        QList<int> pressed;
        r.setActivationHandler([&](int id) { pressed << id; });
        uint32_t key = 0, mods = 0;
        // Ctrl+Alt+K (Ctrl+Alt with a function key is the display server's own terminal switch).
        HotKeyRegistrar::splitShortcut(0x4000 | 0x8000 | 0x4B, &key, &mods);
        QVERIFY(r.registerHotKey(7, key, mods));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
        QTRY_COMPARE_WITH_TIMEOUT(pressed, QList<int>{7}, 10000);
        // Num Lock on does not hide the press.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
        QTRY_COMPARE_WITH_TIMEOUT(pressed, (QList<int>{7, 7}), 10000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        // Other modifiers are another combination.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")}));
        QTest::qWait(300);
        QCOMPARE(pressed.size(), 2);
        r.unregisterHotKey(7);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
        QTest::qWait(300);
        QCOMPARE(pressed.size(), 2);
    }

    void takenCombinationsAreRefused()
    {
        X11HotKeyRegistrar mine, other;
        QVERIFY(
            other.registerHotKey(1, 0x4B, HotKeyRegistrar::Control | HotKeyRegistrar::Shift)); // Ctrl+Shift+K
        // Another client (its own connection) holds it: the server refuses the grab.
        QVERIFY(!mine.registerHotKey(1, 0x4B, HotKeyRegistrar::Control | HotKeyRegistrar::Shift));
        QVERIFY(mine.registerHotKey(2, 0x4C, HotKeyRegistrar::Control)); // Ctrl+L
        // This program holds it under another identifier.
        QVERIFY(!mine.registerHotKey(3, 0x4C, HotKeyRegistrar::Control));
        // Unknown keys cannot be had.
        QVERIFY(!mine.registerHotKey(4, 0xFF, HotKeyRegistrar::Control));
        other.unregisterHotKey(1);
        QVERIFY(mine.registerHotKey(1, 0x4B, HotKeyRegistrar::Control | HotKeyRegistrar::Shift));
    }

    void noDisplayGivesAReason()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        {
            X11HotKeyRegistrar r;
            QVERIFY(!r.isAvailable());
            QVERIFY(r.unavailableReason().contains(QStringLiteral("DISPLAY")));
            QVERIFY(!r.registerHotKey(1, 0x41, HotKeyRegistrar::Control));
        }
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        {
            X11HotKeyRegistrar r;
            QVERIFY(r.unavailableReason().contains(QStringLiteral("Wayland")));
        }
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("DISPLAY", display);
    }

    // XCB is opened by the first registrar that meets a display, not at the program's start.
    // When it cannot be loaded every registration is refused and the reason names the library
    // and the loader's complaint. The check runs in a child copy of this test whose loader finds
    // a file that is no library first through LD_LIBRARY_PATH.
    void brokenXcbGivesAReason()
    {
        if (!brokenXcb().isEmpty()) {
            X11HotKeyRegistrar r;
            QVERIFY(!r.isAvailable());
            QVERIFY2(r.unavailableReason().startsWith(QStringLiteral("libxcb.so.1 cannot be loaded: "))
                         && r.unavailableReason().contains(brokenXcb()),
                     qPrintable(r.unavailableReason()));
            QVERIFY(!r.registerHotKey(1, 0x41, HotKeyRegistrar::Control));
            return;
        }
        QTemporaryDir libs;
        QVERIFY(libs.isValid());
        const QString fake = libs.filePath(QStringLiteral("libxcb.so.1"));
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a shared library\n");
        file.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libs.path());
        env.insert(QStringLiteral("BH_TEST_BROKEN_XCB"), fake);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("brokenXcbGivesAReason")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray out = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
        QVERIFY2(out.contains("PASS   : TestX11HotKeys::brokenXcbGivesAReason()"), out.constData());
    }
};

QTEST_GUILESS_MAIN(TestX11HotKeys)
#include "tst_x11hotkeys.moc"
