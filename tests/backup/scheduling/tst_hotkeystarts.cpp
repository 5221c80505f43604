// Hot-key starts in the running program: under an X11 display (Xvfb) a headless instance grabs
// the task's key combination, and xdotool pressing it starts the task; a second task with the
// same combination is refused with the program's message and does not run. Without a display
// the instance says why it has no hot keys.
#include "../../platform/XvfbDisplay.h"
#include "HeadlessInstance.h"

#include <QStandardPaths>

class TestHotKeyStarts : public QObject
{
    Q_OBJECT
    HeadlessInstance h;

private slots:
    void pressStartsTheTask()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed (scripts/setup installs it)");
        XvfbDisplay x;
        if (!x.available())
            QSKIP(qPrintable(x.reason()));
        const QString src = h.dir.filePath(QStringLiteral("src"));
        QVERIFY(HeadlessInstance::write(src + QStringLiteral("/doc.txt"), "doc"));
        // Ctrl+Alt+J: virtual key 0x4A with Ctrl 0x4000 and Alt 0x8000, stored little-endian.
        const QString first = h.newTask(QStringLiteral("Hot One"), src, h.dir.filePath(QStringLiteral("d1")),
                                        {QStringLiteral("AutoRun\\HotKey\\HotKey=hex:4ac0")});
        const QString second = h.newTask(QStringLiteral("Hot Two"), src, h.dir.filePath(QStringLiteral("d2")),
                                         {QStringLiteral("AutoRun\\HotKey\\HotKey=hex:4ac0")});
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QProcess instance;
        QProcessEnvironment display;
        display.insert(QStringLiteral("DISPLAY"), x.display());
        const QString out = h.dir.filePath(QStringLiteral("instance.out"));
        QVERIFY(h.start(instance, out, display));
        QTRY_VERIFY_WITH_TIMEOUT(HeadlessInstance::read(out).contains("Hoy key registering failed!"), 20000);

        QProcess key;
        QProcessEnvironment ke = QProcessEnvironment::systemEnvironment();
        ke.insert(QStringLiteral("DISPLAY"), x.display());
        key.setProcessEnvironment(ke);
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+j")});
        QVERIFY(key.waitForFinished(20000));
        QCOMPARE(key.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.dir.filePath(QStringLiteral("d1/doc.txt"))), 30000);
        QTest::qWait(1000);
        QVERIFY(!QFile::exists(h.dir.filePath(QStringLiteral("d2/doc.txt"))));
        QVERIFY(h.stop(instance));
    }

    void noDisplayIsExplained()
    {
        QVERIFY(!h.newTask(QStringLiteral("Hot Three"), h.dir.filePath(QStringLiteral("src3")),
                           h.dir.filePath(QStringLiteral("d3")),
                           {QStringLiteral("AutoRun\\HotKey\\HotKey=hex:41c0")})
                     .isEmpty());
        QProcess instance;
        const QString out = h.dir.filePath(QStringLiteral("nodisplay.out"));
        QVERIFY(h.start(instance, out));
        QTRY_VERIFY_WITH_TIMEOUT(HeadlessInstance::read(out).contains("DISPLAY is not set"), 20000);
        QVERIFY(h.stop(instance));
    }
};

QTEST_GUILESS_MAIN(TestHotKeyStarts)
#include "tst_hotkeystarts.moc"
