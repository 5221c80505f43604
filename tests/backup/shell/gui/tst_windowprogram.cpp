// The window program as a desktop user meets it: the real brackenhold on an X display (Xvfb),
// with tasks made by the real brackenholdctl. It shows its main window, a second start hands
// "/RUNTASKBYID" over and the task runs, "/EXITNOW" ends it with status 0 and the run's last
// run time is saved.
#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Runs the window program as a child process on a virtual X display and checks it from outside,
// through exit codes, files and the settings store. initTestCase() creates two tasks with the
// command-line tool and keeps the id of the first. The test then starts the program under
// xvfb-run, learns the display from a file, and makes further short starts that hand their switch
// to the running one. The children share one store and one set of private XDG directories under
// m_dir, which is how the starts meet. cleanupTestCase() ends the program if a failed check left
// it running.
class TestWindowProgram : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // m_src and m_dst end in a slash, so file names are appended to them directly. m_display and
    // m_xauthority stay empty until the test has read them from the display file.
    QString m_store, m_src, m_dst, m_id, m_display, m_xauthority;
    // This is a member and not a local of the test, so that cleanupTestCase() can still reach the
    // process after a failed check has returned early.
    QProcess m_gui;

    QString bin(const char *name) const
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
    }

    // The inherited display variables are removed first, so a child gets a display only from
    // m_display or from xvfb-run. Before m_display is known, env(true) gives the same result as
    // env(false).
    QProcessEnvironment env(bool withDisplay) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // An inherited platform choice such as offscreen would keep the window off the X display
        // that the test inspects.
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.remove(QStringLiteral("DISPLAY"));
        if (withDisplay && !m_display.isEmpty()) {
            e.insert(QStringLiteral("DISPLAY"), m_display);
            e.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
        }
        e.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // The test later looks for the program's socket directly in m_dir, so the runtime
        // directory has to be m_dir itself.
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        return e;
    }

    // Returns the exit code, or -1 when the program did not start, did not end within 60 seconds
    // or crashed. Callers compare with 0 or 1, so such a failure can't pass for a result. The
    // output is filled in only once the process has finished.
    int run(const QString &program, const QStringList &args, bool withDisplay, QByteArray *out = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env(withDisplay));
        p.start(program, args);
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Loads a new collection from the store file, so it sees what the other processes saved. A
    // missing task gives -1, which fails both the "== 0" check before the run and the "> 0" check
    // after it.
    double lastRun()
    {
        platform::RegistryStore::setDefaultPath(m_store);
        TMainData data;
        data.LoadAll();
        const TTask *t = data.FindById(m_id);
        return t ? t->LastRun : -1;
    }

private slots:
    void cleanupTestCase()
    {
        // A failed check must not leave the program and its X server behind.
        if (m_gui.state() != QProcess::NotRunning) {
            // The exit request goes first because m_gui is the xvfb-run wrapper, and terminate()
            // below signals that process and not the program itself.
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
        // A skip in initTestCase() skips the test function as well; m_gui was never started then,
        // so the cleanup does nothing.
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
            QSKIP("xvfb-run is not installed");
        QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
        // m_dir serves as XDG_RUNTIME_DIR, which by convention is open to its owner alone.
        QFile::setPermissions(m_dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_store = m_dir.filePath(QStringLiteral("registry.db"));
        m_src = m_dir.filePath(QStringLiteral("src/"));
        m_dst = m_dir.filePath(QStringLiteral("dst/"));
        QDir().mkpath(m_src + QStringLiteral("sub"));
        for (const char *name : {"a.txt", "sub/b.txt"}) {
            QFile f(m_src + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("window program");
        }
        QByteArray out;
        QCOMPARE(
            run(bin("brackenholdctl"),
                {QStringLiteral("--registry"), m_store, QStringLiteral("new"), QStringLiteral("Desk Copy"),
                 QStringLiteral("--source"), m_src, QStringLiteral("--dest"), m_dst},
                false, &out),
            0);
        m_id = QString::fromUtf8(out).trimmed();
        // The length check catches a message printed in place of an id before the id is used as a
        // switch argument.
        QCOMPARE(m_id.size(), 21);
        QCOMPARE(run(bin("brackenholdctl"),
                     {QStringLiteral("--registry"), m_store, QStringLiteral("new"), QStringLiteral("Second"),
                      QStringLiteral("--source"), m_src, QStringLiteral("--dest"),
                      m_dir.filePath(QStringLiteral("dst2"))},
                     false),
                 0);
        QVERIFY(lastRun() == 0);
    }

    void startsHandsOverRunsAndExits()
    {
        // xvfb-run picks a free display; the program reports it through a file so that the
        // second start and the window check use the same one.
        const QString displayFile = m_dir.filePath(QStringLiteral("display"));
        QProcess &gui = m_gui;
        // No display is passed on here, since xvfb-run sets DISPLAY and XAUTHORITY for the command
        // it starts.
        gui.setProcessEnvironment(env(false));
        gui.setProcessChannelMode(QProcess::ForwardedChannels);
        // After "-c" the shell takes displayFile as $0, the program as $1 and the store as $2.
        // exec replaces the shell with the program, so the program's exit status is what xvfb-run
        // passes on and what is checked at the end.
        gui.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x900x24"),
                   QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("echo \"$DISPLAY $XAUTHORITY\" > \"$0\"; exec \"$1\" --registry \"$2\""),
                   displayFile, bin("brackenhold"), m_store});
        QVERIFY(gui.waitForStarted());
        // The redirection creates the file before echo writes to it, so existence alone is not
        // enough. Two empty variables would still give two bytes, a space and a line break; the
        // check for a leading colon below catches that.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(displayFile) && QFile(displayFile).size() > 1, 30000);
        QFile f(displayFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList words = QString::fromUtf8(f.readAll()).trimmed().split(QLatin1Char(' '));
        m_display = words.value(0);
        m_xauthority = words.value(1);
        QVERIFY(m_display.startsWith(QLatin1Char(':')));

        // The program can open this display, and its main window appears on it.
        QCOMPARE(run(bin("brackenhold"), {QStringLiteral("--has-gui")}, true), 0);
        // Without a display the answer is 1 and not -1, so the program ended normally and did not
        // crash.
        QCOMPARE(run(bin("brackenhold"), {QStringLiteral("--has-gui")}, false), 1);
        // Sockets are listed only with QDir::System. The wait makes sure that the first program
        // has its socket before a second start looks for it.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(m_dir.path()).entryList({QStringLiteral("brackenhold-*.sock")}, QDir::System).size() == 1,
            30000);
        if (!QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) {
            QByteArray tree;
            // The comma expression runs xwininfo again on each poll and then searches the fresh
            // output; a single run could come before the window is mapped.
            QTRY_VERIFY_WITH_TIMEOUT((run(QStringLiteral("xwininfo"),
                                          {QStringLiteral("-root"), QStringLiteral("-tree")}, true, &tree),
                                      tree.contains("\"Brackenhold\"")),
                                     30000);
        }

        // A second start (here, on the same display) hands its switch over and ends at once.
        QCOMPARE(run(bin("brackenhold"),
                     {QStringLiteral("--registry"), m_store, QStringLiteral("/RUNTASKBYID=") + m_id}, true),
                 0);
        // The second start ends before the copy is done, so the files are polled for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dst + QStringLiteral("a.txt"))
                                     && QFile::exists(m_dst + QStringLiteral("sub/b.txt")),
                                 30000);
        QVERIFY(gui.state() == QProcess::Running);

        QCOMPARE(run(bin("brackenhold"), {QStringLiteral("--registry"), m_store, QStringLiteral("/EXITNOW")},
                     true),
                 0);
        QVERIFY(gui.waitForFinished(60000));
        QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gui.exitCode(), 0);
        // The window program saved what the run changed, and its window layout.
        QVERIFY(lastRun() > 0);
        // The store is opened here after the program has ended, so these are saved values. The
        // default of 0 makes a missing width fail the check.
        platform::RegistryStore store(m_store);
        TSafeRegistry reg(&store);
        QVERIFY(reg.OpenKeyReadOnly(QString::fromLatin1(RegMainKey)));
        QVERIFY(reg.ValueExists(QStringLiteral("WindowNormalPositionLeft")));
        QVERIFY(reg.ReadInteger(QStringLiteral("GroupsPanelWidth"), 0) > 3);
    }
};

QTEST_GUILESS_MAIN(TestWindowProgram)
#include "tst_windowprogram.moc"
