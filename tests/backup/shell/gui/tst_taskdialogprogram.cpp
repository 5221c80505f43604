// The task dialog as a desktop user reaches it: the real brackenhold on an X display (Xvfb),
// driven through the keyboard and mouse (xdotool's XTEST input, as a person's). The task is
// selected with a click, its properties opened with Alt+Return, the name typed over and the dialog closed
// with Enter; the real brackenholdctl then reads the new name from the store. The
// Preferences dialog opens from the Options menu by its keys.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestTaskDialogProgram : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_store, m_id, m_display, m_xauthority;
    QProcess m_gui;

    QString bin(const char *name) const
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
    }

    QProcessEnvironment env(bool withDisplay) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.remove(QStringLiteral("DISPLAY"));
        if (withDisplay) {
            e.insert(QStringLiteral("DISPLAY"), m_display);
            e.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
        }
        e.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        return e;
    }

    int run(const QString &program, const QStringList &args, bool withDisplay, QByteArray *out = nullptr,
            int timeoutMs = 60000)
    {
        QProcess p;
        p.setProcessEnvironment(env(withDisplay));
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // xdotool on the program's display; its standard output trimmed.
    QString xdo(const QStringList &args)
    {
        QByteArray out;
        if (run(QStringLiteral("xdotool"), args, true, &out, 30000) != 0)
            return QString();
        return QString::fromUtf8(out).trimmed().section(QLatin1Char('\n'), 0, 0);
    }

    // A visible window whose title matches `pattern`, waited for.
    QString window(const QString &pattern, int tries = 60)
    {
        QString id;
        for (int i = 0; i < tries && id.isEmpty(); ++i) {
            id = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      pattern});
            if (id.isEmpty())
                QTest::qWait(500);
        }
        return id;
    }

    QString listed()
    {
        QByteArray out;
        run(bin("brackenholdctl"), {QStringLiteral("--registry"), m_store, QStringLiteral("list")}, false,
            &out);
        return QString::fromUtf8(out);
    }

private slots:
    void cleanupTestCase()
    {
        if (m_gui.state() != QProcess::NotRunning) {
            run(bin("brackenhold"), {QStringLiteral("--registry"), m_store, QStringLiteral("/EXITNOW")},
                true);
            if (!m_gui.waitForFinished(20000)) {
                m_gui.terminate();
                m_gui.waitForFinished(10000);
            }
        }
    }

    void initTestCase()
    {
        for (const char *tool : {"xvfb-run", "xdotool"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP("xvfb-run or xdotool is not installed");
        QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("src")));
        QFile::setPermissions(m_dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_store = m_dir.filePath(QStringLiteral("registry.db"));
        QByteArray out;
        QCOMPARE(
            run(bin("brackenholdctl"),
                {QStringLiteral("--registry"), m_store, QStringLiteral("new"), QStringLiteral("Desk Copy"),
                 QStringLiteral("--source"), m_dir.filePath(QStringLiteral("src/")), QStringLiteral("--dest"),
                 m_dir.filePath(QStringLiteral("dst/"))},
                false, &out),
            0);
        m_id = QString::fromUtf8(out).trimmed();
        QCOMPARE(m_id.size(), 21);
    }

    void renamesATaskAndOpensPreferences()
    {
        const QString displayFile = m_dir.filePath(QStringLiteral("display"));
        m_gui.setProcessEnvironment(env(false));
        m_gui.setProcessChannelMode(QProcess::ForwardedChannels);
        m_gui.start(QStringLiteral("xvfb-run"),
                    {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x900x24"),
                     QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("echo \"$DISPLAY $XAUTHORITY\" > \"$0\"; exec \"$1\" --registry \"$2\""),
                     displayFile, bin("brackenhold"), m_store});
        QVERIFY(m_gui.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(displayFile) && QFile(displayFile).size() > 1, 30000);
        QFile f(displayFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList words = QString::fromUtf8(f.readAll()).trimmed().split(QLatin1Char(' '));
        m_display = words.value(0);
        m_xauthority = words.value(1);

        const QString main = window(QStringLiteral("^Brackenhold$"));
        QVERIFY2(!main.isEmpty(), "the main window did not appear");
        // The task selected with the mouse, its properties opened from the keyboard. The window
        // may still be settling (its tasks, the tray) when it first shows: tried a few times.
        QString dialog;
        for (int attempt = 0; attempt < 5 && dialog.isEmpty(); ++attempt) {
            QTest::qWait(1000);
            xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
            // The first row of the task list, below the tool bar, right of the groups panel.
            xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("250"),
                 QStringLiteral("104"), QStringLiteral("click"), QStringLiteral("1")});
            QTest::qWait(300);
            xdo({QStringLiteral("key"), QStringLiteral("alt+Return")});
            dialog = window(QStringLiteral("Task Properties - \\[Desk Copy\\]"), 10);
        }
        QVERIFY2(!dialog.isEmpty(), "the task dialog did not open");
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        QTest::qWait(300);
        // The General page comes first; its name field is the top one on the page.
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("590"),
             QStringLiteral("73"), QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(300);
        xdo({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdo({QStringLiteral("type"), QStringLiteral("Renamed on the desktop")});
        QTest::qWait(300);
        xdo({QStringLiteral("key"), QStringLiteral("Return")});

        QTRY_VERIFY_WITH_TIMEOUT(listed().contains(m_id + QStringLiteral("\tRenamed on the desktop\t")),
                                 30000);

        // The program-wide settings through the menu's keys: Options, Preferences; Escape closes.
        QString prefs;
        for (int attempt = 0; attempt < 3 && prefs.isEmpty(); ++attempt) {
            xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
            QTest::qWait(300);
            xdo({QStringLiteral("key"), QStringLiteral("alt+o")});
            QTest::qWait(500);
            xdo({QStringLiteral("key"), QStringLiteral("e")});
            prefs = window(QStringLiteral("^Preferences$"), 10);
        }
        QVERIFY2(!prefs.isEmpty(), "the Preferences dialog did not open");
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), prefs});
        QTest::qWait(300);
        xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(window(QStringLiteral("^Preferences$"), 1).isEmpty(), 30000);
        QCOMPARE(run(bin("brackenhold"), {QStringLiteral("--registry"), m_store, QStringLiteral("/EXITNOW")},
                     true),
                 0);
        QVERIFY(m_gui.waitForFinished(60000));
        QCOMPARE(m_gui.exitCode(), 0);
        QVERIFY(listed().contains(QStringLiteral("\tRenamed on the desktop\t")));
    }
};

QTEST_GUILESS_MAIN(TestTaskDialogProgram)
#include "tst_taskdialogprogram.moc"
