// The shipped program as a user starts it: without --headless it opens the wizard (offscreen,
// and on a real X server under Xvfb when there is one), ends cleanly on SIGTERM, and writes its
// settings and window placement once at exit. Wrong usage is refused before any window.
#include "CardImage.h"

#include "platform/RegistryStore.h"
#include "recovery/RecoverySettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Each test runs the built program as a child process and judges it from outside, by its exit
// code, its output and the registry file it leaves behind. That file is opened here only while no
// child is running. The runs share one temporary home, but each run that checks stored values
// names its own registry file, so none sees another's settings.
class TestProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Built only when the image tools are present; the start test passes --image only if Path is
    // set.
    TCardImage m_card;

    QString program() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/thimbleshorepro");
    }

    // Starts from the caller's environment and points home, configuration and runtime directories
    // into the temporary one, so the user's own settings stay untouched. An empty platform removes
    // QT_QPA_PLATFORM: under Xvfb an inherited "offscreen" would put no window on the X server,
    // and the search for it would run out.
    QProcessEnvironment environment(const QString &platform) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.remove(QStringLiteral("ZELVANTO_REGISTRY"));
        if (platform.isEmpty())
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        return env;
    }

private slots:
    void initTestCase()
    {
        // A missing program stops the whole test here instead of failing every start later.
        QVERIFY(QFile::exists(program()));
        if (TCardImage::ToolsPresent())
            QVERIFY(m_card.Build(m_dir));
    }

    void startsAndEndsCleanly_data()
    {
        QTest::addColumn<bool>("xvfb");
        QTest::newRow("offscreen") << false;
        QTest::newRow("xvfb") << true;
    }
    void startsAndEndsCleanly()
    {
        QFETCH(bool, xvfb);
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfb && xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed");
        // The rows use reg-x.db and reg-o.db, so the values checked at the end come from this
        // row's run.
        const QString registry = m_dir.filePath(QStringLiteral("reg-%1.db").arg(xvfb ? "x" : "o"));
        QStringList args{QStringLiteral("--images-only"), QStringLiteral("--registry"), registry};
        if (!m_card.Path.isEmpty())
            args << QStringLiteral("--image") << m_card.Path;
        QProcess p;
        // With the channels merged, the output shown on failure also holds what went to stderr.
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (xvfb) {
            // The window must appear on the X server before it is asked to close.
            p.setProcessEnvironment(environment(QString()));
            // sh takes the program as $0 and its arguments as $@. The loop polls up to 600 times,
            // 0.1 s apart, for a window of at least 597 by 424: sed turns "900x700+0+0" into "900
            // 700" for awk. Ending on wait hands the program's own exit code on, so a program
            // simply killed by SIGTERM gives 143, not 0; 9 means that no window came.
            const QString script = QStringLiteral(
                "\"$0\" \"$@\" & pid=$!\n"
                "wizard() { xwininfo -root -tree 2>/dev/null | grep '\"ThimbleshorePro\": "
                "(\"thimbleshorepro\"' |\n"
                "  sed -n 's/.*) *\\([0-9]*\\)x\\([0-9]*\\)+.*/\\1 \\2/p' | awk '$1 >= 597 && $2 >= 424' | "
                "grep -q .; }\n"
                "for i in $(seq 1 600); do wizard && break; sleep 0.1; done\n"
                "wizard || { echo 'no wizard window'; xwininfo -root -tree; kill -9 $pid; exit 9; }\n"
                "kill -TERM $pid; wait $pid");
            p.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                         QStringLiteral("-screen 0 1280x900x24"), QStringLiteral("sh"),
                                         QStringLiteral("-c"), script, program()}
                                 + args);
        } else {
            p.setProcessEnvironment(environment(QStringLiteral("offscreen")));
            p.start(program(), args);
            QVERIFY(p.waitForStarted());
            // There is no X window to poll for here, so a fixed wait lets the program start up;
            // the state check then catches one that ended early.
            QTest::qWait(2000);
            QVERIFY(p.state() == QProcess::Running);
            p.terminate();
        }
        // This limit has to outlast the script's polling, which alone can take a minute.
        QVERIFY(p.waitForFinished(120000));
        const QString output = QString::fromUtf8(p.readAll());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, qPrintable(output));

        // Written once at exit: the first start is over, every value exists, the placement too.
        platform::RegistryStore store(registry);
        QVERIFY(store.isOpen());
        TRecoverySettings s;
        s.Load(store);
        QVERIFY(!s.GlobalFirstStart);
        QVERIFY(TWindowSettings::Read(store).Placement.has_value());
    }

    // Column widths stored under "\Window" are applied at start and written back at exit: a
    // restart keeps every width the user gave (stretched columns follow the window instead).
    void columnWidthsSurviveARestart()
    {
        const QString registry = m_dir.filePath(QStringLiteral("reg-columns.db"));
        const QStringList &names = TWindowSettings::ColumnNames();
        TWindowSettings stored;
        TWindowPlacement placement;
        placement.ShowCmd = 1;
        placement.Left = 40;
        placement.Top = 30;
        placement.Right = 940;
        placement.Bottom = 730;
        stored.Placement = placement;
        // Widths run 61, 68, 75 and so on, all different, so swapped columns or one common default
        // would show.
        for (int i = 0; i < names.size(); ++i)
            stored.Columns.append({names[i], 61 + 7 * i});
        {
            // The inner scope closes the store before the program opens the same file.
            platform::RegistryStore store(registry);
            QVERIFY(stored.Write(store));
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setProcessEnvironment(environment(QStringLiteral("offscreen")));
        p.start(program(), {QStringLiteral("--images-only"), QStringLiteral("--registry"), registry});
        QVERIFY(p.waitForStarted());
        QTest::qWait(2000);
        p.terminate();
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());

        platform::RegistryStore store(registry);
        const TWindowSettings back = TWindowSettings::Read(store);
        // The count is checked first because the loop indexes both lists by the same i.
        QCOMPARE(back.Columns.size(), names.size());
        const QStringList stretched{QStringLiteral("DriveSelectColumnDrive"),
                                    QStringLiteral("FileSystemListColumnPath"),
                                    QStringLiteral("DriveSectorsColumnName")};
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(back.Columns[i].first, names[i]);
            if (!stretched.contains(names[i]))
                QVERIFY2(back.Columns[i].second == stored.Columns[i].second,
                         qPrintable(QStringLiteral("%1: %2").arg(names[i]).arg(back.Columns[i].second)));
        }
    }

    // Nothing terminates the program here: it has to end by itself, and one that opened its window
    // instead would run into the time limit. The channels stay separate, so usage text printed to
    // stdout would not pass.
    void wrongUsageIsRefused()
    {
        QProcess p;
        p.setProcessEnvironment(environment(QStringLiteral("offscreen")));
        p.start(program(), {QStringLiteral("--no-such-option")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(
            QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("Usage: thimbleshorepro")));
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
