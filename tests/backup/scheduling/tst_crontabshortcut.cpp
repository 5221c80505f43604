// Starts from outside the program: a task's entries in the user's crontab, written through a
// stand-in `crontab` on PATH that keeps its table in a file (the lines of other programs stay
// as they are, ours are replaced as a whole, a failed write changes nothing), the entry's
// command starting the task in the running instance; and a desktop shortcut that
// desktop-file-validate accepts.
#include "HeadlessInstance.h"

#include <QRegularExpression>
#include <QStandardPaths>

class TestCrontabShortcut : public QObject
{
    Q_OBJECT
    HeadlessInstance h;
    QString m_table;
    QString m_id;
    QString m_src, m_dst;

    static QByteArray othersLines()
    {
        return "MAILTO=someone@example.org\n"
               "# backups of another program\n"
               "*/5 * * * * /usr/bin/other-tool --job 'x % y' # Brackenhold ID not-ours\n";
    }

    QStringList ourLines() const
    {
        QStringList ours;
        for (const QString &l : QString::fromUtf8(HeadlessInstance::read(m_table)).split(QLatin1Char('\n')))
            if (l.contains(m_id))
                ours << l;
        return ours;
    }

private slots:
    void initTestCase()
    {
        const QString bin = h.dir.filePath(QStringLiteral("bin"));
        m_table = h.dir.filePath(QStringLiteral("crontab.table"));
        // The stand-in: "-l" prints the table, "-" installs standard input by renaming a
        // complete copy over it; CRONTAB_FAIL makes the install fail.
        QVERIFY(HeadlessInstance::write(
            bin + QStringLiteral("/crontab"),
            "#!/bin/sh\n"
            "t=\"$CRONTAB_TABLE\"\n"
            "case \"$1\" in\n"
            "-l) [ -f \"$t\" ] || { echo \"no crontab for $(id -un)\" >&2; exit 1; }; cat \"$t\" ;;\n"
            "-) cat > \"$t.new\" || exit 1\n"
            "   if [ -n \"$CRONTAB_FAIL\" ]; then rm -f \"$t.new\"; echo 'crontab: installing failed' >&2; "
            "exit 1; fi\n"
            "   mv \"$t.new\" \"$t\" ;;\n"
            "*) echo \"crontab: usage\" >&2; exit 2 ;;\n"
            "esac\n"));
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/crontab"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        h.env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + h.env.value(QStringLiteral("PATH")));
        h.env.insert(QStringLiteral("CRONTAB_TABLE"), m_table);
        m_src = h.dir.filePath(QStringLiteral("src"));
        m_dst = h.dir.filePath(QStringLiteral("dst"));
        QVERIFY(HeadlessInstance::write(m_src + QStringLiteral("/report.txt"), "quarterly"));
        m_id = h.newTask(QStringLiteral("Nightly 50% copy"), m_src, m_dst);
        QVERIFY(!m_id.isEmpty());
    }

    void entriesKeepOtherLines()
    {
        QString out, err;
        // No table yet: nothing is scheduled.
        QCOMPARE(h.ctl({QStringLiteral("crontab"), QStringLiteral("show"), m_id}, &out), 0);
        QCOMPARE(out.trimmed(), QStringLiteral("Not scheduled."));

        QVERIFY(HeadlessInstance::write(m_table, othersLines()));
        QCOMPARE(h.ctl({QStringLiteral("crontab"), QStringLiteral("set"), m_id, QStringLiteral("0 3 * * *"),
                        QStringLiteral("@weekly")},
                       &out),
                 0);
        QCOMPARE(out, QStringLiteral("0 3 * * *\n@weekly\n"));
        QByteArray table = HeadlessInstance::read(m_table);
        QVERIFY(table.startsWith(othersLines()));
        QCOMPARE(ourLines().size(), 3); // the marker and two triggers
        QVERIFY(ourLines().at(0).startsWith(QStringLiteral("# Brackenhold (Nightly 50% copy, ID ")));

        // Set again: our lines replaced as a whole, in their place.
        QCOMPARE(
            h.ctl({QStringLiteral("crontab"), QStringLiteral("set"), m_id, QStringLiteral("30 4 * * 1-5")},
                  &out),
            0);
        QCOMPARE(out, QStringLiteral("30 4 * * 1-5\n"));
        table = HeadlessInstance::read(m_table);
        QVERIFY(table.startsWith(othersLines()));
        QCOMPARE(ourLines().size(), 2);

        // Renamed, the task finds its entry by its ID.
        QCOMPARE(h.ctl({QStringLiteral("set"), m_id, QStringLiteral("Name=Renamed")}), 0);
        QCOMPARE(h.ctl({QStringLiteral("crontab"), QStringLiteral("show"), m_id}, &out), 0);
        QCOMPARE(out, QStringLiteral("30 4 * * 1-5\n"));

        // A schedule cron would not take, and a table that cannot be installed: nothing changes.
        const QByteArray before = HeadlessInstance::read(m_table);
        QCOMPARE(h.ctl({QStringLiteral("crontab"), QStringLiteral("set"), m_id, QStringLiteral("61 3 * *")},
                       &out, &err),
                 1);
        QVERIFY2(err.contains(QStringLiteral("five fields")), qPrintable(err));
        h.env.insert(QStringLiteral("CRONTAB_FAIL"), QStringLiteral("1"));
        QCOMPARE(h.ctl({QStringLiteral("crontab"), QStringLiteral("set"), m_id, QStringLiteral("@daily")},
                       &out, &err),
                 1);
        QVERIFY2(err.contains(QStringLiteral("installing failed")), qPrintable(err));
        h.env.remove(QStringLiteral("CRONTAB_FAIL"));
        QCOMPARE(HeadlessInstance::read(m_table), before);
    }

    void entryCommandStartsTheTask()
    {
        QString out;
        QCOMPARE(h.ctl({QStringLiteral("crontab"), QStringLiteral("set"), m_id, QStringLiteral("0 3 * * *")},
                       &out),
                 0);
        const QStringList ours = ourLines();
        QCOMPARE(ours.size(), 2);
        // What cron runs: the line after its five time fields, with cron's "\%" unescaped.
        QString command = ours.at(1).section(QLatin1Char(' '), 5);
        command.replace(QStringLiteral("\\%"), QStringLiteral("%"));
        QVERIFY2(command.contains(QStringLiteral("/RunTaskById=") + m_id), qPrintable(command));
        QProcess instance;
        QVERIFY(h.start(instance));
        QProcess sh;
        sh.setProcessEnvironment(h.env);
        sh.setProcessChannelMode(QProcess::ForwardedChannels);
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        QVERIFY(sh.waitForFinished(30000));
        QCOMPARE(sh.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(HeadlessInstance::read(m_dst + QStringLiteral("/report.txt")),
                                  QByteArray("quarterly"), 30000);
        QVERIFY(h.stop(instance));

        QCOMPARE(h.ctl({QStringLiteral("crontab"), QStringLiteral("remove"), m_id}, &out), 0);
        QCOMPARE(out.trimmed(), QStringLiteral("Not scheduled."));
        QCOMPARE(HeadlessInstance::read(m_table), othersLines());
    }

    void shortcutIsAValidDesktopEntry()
    {
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validate.isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/setup installs it)");
        const QString folder = h.dir.filePath(QStringLiteral("shortcuts"));
        QString out;
        QCOMPARE(h.ctl({QStringLiteral("shortcut"), m_id, QStringLiteral("--folder"), folder,
                        QStringLiteral("--name"), QStringLiteral("Start Backup 1.5"),
                        QStringLiteral("--exit-when-idle")},
                       &out),
                 0);
        const QString file = folder + QStringLiteral("/Start Backup 1.desktop");
        QCOMPARE(out.trimmed(), file);
        QProcess v;
        v.setProcessChannelMode(QProcess::MergedChannels);
        v.start(validate, {file});
        QVERIFY(v.waitForFinished(30000));
        const QString verdict = QString::fromUtf8(v.readAll());
        QVERIFY2(v.exitCode() == 0 && !verdict.contains(QStringLiteral("error:")), qPrintable(verdict));
        const QString text = QString::fromUtf8(HeadlessInstance::read(file));
        QVERIFY2(text.contains(QStringLiteral(" /RunTaskById=%1 /ExitWhenIdle\n").arg(m_id)),
                 qPrintable(text));
        QVERIFY(QFileInfo(file).isExecutable());

        // The default name and folder: "Start" and the task's name, on the desktop.
        QCOMPARE(h.ctl({QStringLiteral("shortcut"), m_id}, &out), 0);
        QVERIFY2(out.trimmed().endsWith(QStringLiteral("/Desktop/Start Renamed.desktop")), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestCrontabShortcut)
#include "tst_crontabshortcut.moc"
