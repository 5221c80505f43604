// A run is a list of steps that ends at the first step that stops it: nothing after that step
// runs, neither the index, the scan, the run-after program nor the summary. Shown through the
// real brackenholdctl for both lists (backup and synchronize), stopped by their second step:
// the storage's opening refuses a destination on a disk that is not mounted.
#include "tst_ctl_run.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTaskRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_serial = 0;

    QString fresh(const QString &what)
    {
        const QString path = m_dir.filePath(what + QString::number(++m_serial));
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!QFileInfo::exists(ctlrun::program()))
            QSKIP("brackenholdctl is not built in this build folder");
        // The runs read this fstab instead of the machine's: it names a disk that is not there.
        const QString fstab = m_dir.filePath(QStringLiteral("fstab"));
        const QString disk = m_dir.filePath(QStringLiteral("backup-disk"));
        QDir().mkpath(disk);
        QVERIFY(
            writeFile(fstab, "/dev/disk/by-label/TEST " + QFile::encodeName(disk) + " ext4 noauto 0 0\n"));
        qputenv("BRACKENHOLD_FSTAB", QFile::encodeName(fstab));
        // Records which of the task's programs ran.
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("prog.sh")), "#!/bin/sh\necho \"$2\" >> \"$1\"\n"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("prog.sh")), QFile::ReadOwner | QFile::ExeOwner);
    }

    void stoppingStepEndsTheRun_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("backup") << int(taBackup);
        QTest::newRow("move") << int(taMove);
        QTest::newRow("synchronize") << int(taSynchronize);
    }
    void stoppingStepEndsTheRun()
    {
        QFETCH(int, action);
        const QString source = fresh(QStringLiteral("src")) + QLatin1Char('/');
        QVERIFY(writeFile(source + QStringLiteral("a.txt"), "A"));
        const QString dest = m_dir.filePath(QStringLiteral("backup-disk")) + QStringLiteral("/Backup/");
        const QString record = m_dir.filePath(QStringLiteral("programs%1.txt").arg(++m_serial));
        const QString prog = m_dir.filePath(QStringLiteral("prog.sh"));

        ctlrun::Session s(fresh(QStringLiteral("session")));
        const QString id = s.AddTask(source, dest, [&](TTask &t) {
            t.TaskAction = TTaskAction(action);
            t.DisableIndexFiles = false;
            t.RunProgramsUseDefault = false;
            t.RunProgramsBefore = t.RunProgramsAfter = true;
            t.BeforeWaitProgram = t.AfterWaitProgram = true;
            t.BeforeProgramName = QStringLiteral("%1 %2 before").arg(prog, record);
            t.AfterProgramName = QStringLiteral("%1 %2 after").arg(prog, record);
        });
        QVERIFY(!id.isEmpty());
        const QStringList out = s.Run(id);
        const QString log = out.join(QLatin1Char('\n'));
        QVERIFY2(s.ExitCode() == 1, qPrintable(log));
        // The step that stopped the run says why; the run counts as aborted.
        QVERIFY2(!ctlrun::linesWith(out, QStringLiteral("Unable to create folder \"") + dest).isEmpty(),
                 qPrintable(log));
        QVERIFY2(!ctlrun::linesWith(out, QStringLiteral("Task ABORTED!")).isEmpty(), qPrintable(log));
        // The step before it ran; none after it did.
        QCOMPARE(readFile(record), QByteArray("before\n"));
        for (const QString &later :
             {QStringLiteral("Index file"), QStringLiteral("Synchronizing"), QStringLiteral("Reading"),
              QStringLiteral("Copying"), QStringLiteral("Log summary")})
            QVERIFY2(ctlrun::linesWith(out, later).isEmpty(),
                     qPrintable(later + QStringLiteral(" in:\n") + log));
        QVERIFY(QFileInfo::exists(source + QStringLiteral("a.txt")));
        QVERIFY(!QFileInfo::exists(dest));
    }
};

QTEST_GUILESS_MAIN(TestTaskRun)
#include "tst_taskrun.moc"
