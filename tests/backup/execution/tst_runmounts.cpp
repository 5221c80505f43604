// The real brackenholdctl against disks that are not there: a source or destination folder on a
// disk that is unmounted (an empty mount point), mounted in this test's private mount
// namespace, and obsolete processing that would empty most of the destination.
#include "tst_ctl_run.h"
#include "tst_private_mounts.h"

#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

namespace {

// Looks along PATH first and then in the two sbin folders, which an ordinary user's PATH often
// leaves out. The result is empty when the tool is in none of them.
QString sbinTool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// Does not make the parent folder, so the folder has to be there first. A short write counts as a
// failure, as does a file that cannot be opened.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened reads as empty, so only a comparison with non-empty content also
// proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The plain files below `folder`, relative and sorted, the task's index files left out.
QStringList treeFiles(const QString &folder)
{
    // Calls itself for each subfolder and puts that folder's name in front of what comes back.
    // Names are sorted within one level, and a level's own files come before those of its
    // subfolders: "z.txt" is listed ahead of "a/b.txt". A missing folder gives an empty list.
    QStringList out;
    QDir root(folder);
    const QFileInfoList all =
        root.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &f : all)
        if (!f.fileName().endsWith(QLatin1String(".idx")))
            out << f.fileName();
    // Hidden folders are not entered, though hidden files are listed. The lost+found folder is
    // left out because mkfs.ext4 makes it in each image, and it would differ from the expected
    // lists.
    for (const QFileInfo &d : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (d.fileName() != QLatin1String("lost+found"))
            for (const QString &sub : treeFiles(d.filePath()))
                out << d.fileName() + QLatin1Char('/') + sub;
    return out;
}

// In name order, the order treeFiles gives, so the two lists can be compared directly.
const QStringList ThreeFiles = {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};

} // namespace

// Each test builds its folders with fresh(), stores a task through a ctlrun::Session and runs the
// program on it, then judges the run by its exit code, its output lines and the files on disk. The
// fstab file, the environment and the serial number are shared by all tests, so a test that
// depends on the fstab rewrites it before its first run.
class TestRunMounts : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Empty while mounts can be made; otherwise the reason, which the tests that mount something
    // give when they skip. A tmpfs mount that fails later reports into it too, and the mounting
    // cases after it then skip as well.
    QString m_namespaceRefused;
    QString m_fstab;
    // Counts folders and images together and only goes up, so no name is used twice in m_dir, even
    // by data rows of the same test.
    int m_serial = 0;

    // The name may hold slashes: mkpath makes the parents, and the number goes on the last part
    // only. The path comes back without a trailing slash, so callers add one where a task needs a
    // folder path.
    QString fresh(const QString &what)
    {
        const QString path = m_dir.filePath(what + QString::number(++m_serial));
        QDir().mkpath(path);
        return path;
    }

    // A new ext4 image holding `files` (each with its name as content); empty with `why` set.
    QString makeImage(const QStringList &files, QString *why)
    {
        // Looked up before anything is made, so that a machine without the tool skips the test
        // with a clear reason instead of failing it.
        const QString mkfs = sbinTool(QStringLiteral("mkfs.ext4"));
        if (mkfs.isEmpty()) {
            *why = QStringLiteral("mkfs.ext4 is missing");
            return QString();
        }
        const QString content = fresh(QStringLiteral("content"));
        for (const QString &f : files)
            writeFile(content + QLatin1Char('/') + f, f.toUtf8());
        const QString image = m_dir.filePath(QStringLiteral("disk%1.img").arg(++m_serial));
        // The -d option fills the new file system from the content folder, so the image need not
        // be mounted to put files in it. -F lets mkfs work on a plain file instead of a block
        // device. An empty answer from ctlrun::tool means success; otherwise it is the error text.
        const QString error =
            ctlrun::tool(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-d"), content,
                                image, QStringLiteral("8M")});
        if (!error.isEmpty()) {
            *why = error;
            return QString();
        }
        return image;
    }

    // Returns an empty string on success and the tool's error otherwise. The loop option is needed
    // because the image is a plain file and not a block device.
    static QString mountImage(const QString &image, const QString &where)
    {
        return ctlrun::tool(sbinTool(QStringLiteral("mount")),
                            {QStringLiteral("-o"), QStringLiteral("loop"), image, where});
    }

    // Flags of 0 ask for an ordinary unmount, which fails while something still uses the disk. A
    // lazy unmount could report success with the file system still in use, and the next run would
    // then not start from a plainly empty mount point.
    static bool unmountNow(const QString &where)
    {
        return ::umount2(QFile::encodeName(where).constData(), 0) == 0;
    }

    // Replaces the whole file, so entries of an earlier case do not linger; an empty list leaves
    // just the heading. The paths go in unescaped and must hold no blanks, since blanks separate
    // the fields of an fstab line.
    void listInFstab(const QStringList &mountPoints)
    {
        QByteArray text = "# test fstab\n";
        for (const QString &p : mountPoints)
            text += "/dev/disk/by-label/TEST " + QFile::encodeName(p) + " ext4 noauto 0 0\n";
        QVERIFY(writeFile(m_fstab, text));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A skip in initTestCase skips all the tests of the class, so none of them has to look for
        // the program itself.
        if (!QFileInfo::exists(ctlrun::program()))
            QSKIP("brackenholdctl is not built in this build folder");
        // The result is not checked here because a refusal is no failure: the cases that mount
        // nothing can still run, and the others look at m_namespaceRefused. It has to come before
        // the first mount, so that no mount shows up outside this process and its children.
        privatemounts::enter(&m_namespaceRefused);
        // The runs read this fstab instead of the machine's, and media roots of their own.
        m_fstab = m_dir.filePath(QStringLiteral("fstab"));
        QVERIFY(writeFile(m_fstab, QByteArray()));
        qputenv("BRACKENHOLD_FSTAB", QFile::encodeName(m_fstab));
        // The folder lies in m_dir under the name "media", so that fresh("media/user/DISK") yields
        // a path below this root.
        qputenv("BRACKENHOLD_MEDIA_ROOTS", QFile::encodeName(m_dir.filePath(QStringLiteral("media"))));
    }

    // A source disk mounted, backed up, unmounted: the next run leaves the destination as it
    // is and fails; mounted again, the run after it is clean and still deletes nothing.
    void unmountedSourceLeavesTheCopies_data()
    {
        // The two enums travel as plain int and are cast back in the test, which spares them a
        // meta-type declaration.
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("deleteKind");
        QTest::addColumn<bool>("inFstab");
        QTest::addColumn<QString>("reason");
        // The reason depends on what can be known about the empty folder. A mount point listed in
        // the fstab with nothing mounted is reported as missing. An unlisted one looks like any
        // empty folder, and only the files stored by the last run show that something is wrong.
        const QString missing = QStringLiteral("is missing or cannot be read");
        const QString empty = QStringLiteral("is empty, but the last run stored files from it");
        for (bool listed : {true, false}) {
            const char *where = listed ? "fstab mount point" : "unlisted mount point";
            const QString reason = listed ? missing : empty;
            QTest::addRow("backup deleting obsolete files, %s", where)
                << int(taBackup) << int(adkDelete) << listed << reason;
            QTest::addRow("backup moving obsolete files away, %s", where)
                << int(taBackup) << int(adkMoveArcFolder) << listed << reason;
            QTest::addRow("synchronize, %s", where)
                << int(taSynchronize) << int(adkDelete) << listed << reason;
        }
    }

    // Three runs of one task in one session: with the disk, without it, and with it again. The
    // session and the destination have to stay the same throughout, because the second and third
    // runs are judged against what the first one stored.
    void unmountedSourceLeavesTheCopies()
    {
        QFETCH(int, action);
        QFETCH(int, deleteKind);
        QFETCH(bool, inFstab);
        QFETCH(QString, reason);
        if (!m_namespaceRefused.isEmpty())
            QSKIP(qPrintable(m_namespaceRefused));
        QString why;
        const QString image = makeImage(ThreeFiles, &why);
        if (image.isEmpty())
            QSKIP(qPrintable(why));
        // The mount point, the destination and the archive are separate folders in m_dir, so
        // unmounting the disk takes nothing away from the other two.
        const QString disk = fresh(QStringLiteral("source-disk"));
        const QString dest = fresh(QStringLiteral("dest")) + QLatin1Char('/');
        const QString archive = fresh(QStringLiteral("archive")) + QLatin1Char('/');
        // Has to be written before the first run, because the listing decides which of the two
        // reasons the second run gives.
        listInFstab(inFstab ? QStringList{disk} : QStringList{});
        why = mountImage(image, disk);
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount an ext4 image: ") + why));

        ctlrun::Session s(fresh(QStringLiteral("session")));
        const QString id = s.AddTask(disk + QLatin1Char('/'), dest, [&](TTask &t) {
            t.TaskAction = TTaskAction(action);
            t.DeleteKind = TDeleteKind(deleteKind);
            t.ArchiveFolder = archive;
            // Index files carry the record of earlier runs by which a file counts as obsolete.
            // Without them the second run would have nothing to delete, and the test would prove
            // nothing.
            t.DisableIndexFiles = false;
        });
        QVERIFY(!id.isEmpty());
        QStringList out = s.Run(id);
        QVERIFY2(s.ExitCode() == 0, qPrintable(out.join(QLatin1Char('\n'))));
        QCOMPARE(treeFiles(dest), ThreeFiles);

        // The mount point itself stays behind as an existing, empty folder, which is the state the
        // second run has to recognise.
        QVERIFY(unmountNow(disk));
        out = s.Run(id);
        QVERIFY2(s.ExitCode() == 1, qPrintable(out.join(QLatin1Char('\n'))));
        QVERIFY2(!ctlrun::linesWith(out, reason).isEmpty(), qPrintable(out.join(QLatin1Char('\n'))));
        QCOMPARE(treeFiles(dest), ThreeFiles);
        // An empty archive matters for the rows that move obsolete files away: the copies must be
        // neither deleted nor moved.
        QCOMPARE(treeFiles(archive), QStringList());
        QVERIFY(ctlrun::linesWith(out, QStringLiteral("obsolete file")).isEmpty());

        QVERIFY(mountImage(image, disk).isEmpty());
        out = s.Run(id);
        // The exit code and the disk's files are taken first, and the checks come after the
        // unmount. A failing QVERIFY returns from the function at once and would leave the image
        // mounted. The files also have to be listed while the disk is there, since the bare mount
        // point is empty.
        const bool clean = s.ExitCode() == 0;
        const QStringList onDisk = treeFiles(disk);
        unmountNow(disk);
        QVERIFY2(clean, qPrintable(out.join(QLatin1Char('\n'))));
        QCOMPARE(onDisk, ThreeFiles);
        QCOMPARE(treeFiles(dest), ThreeFiles);
        QCOMPARE(treeFiles(archive), QStringList());
        // Each file holds its own name, so mixed-up or emptied copies would show here even though
        // the list of names is right.
        for (const QString &f : ThreeFiles)
            QCOMPARE(readFile(dest + f), f.toUtf8());
    }

    // A destination on a disk that is not mounted: nothing is made below its mount point.
    // With the disk there, the same task copies.
    void destinationOnAbsentDisk_data()
    {
        QTest::addColumn<bool>("media");
        QTest::addColumn<bool>("mounted");
        QTest::newRow("fstab mount point, nothing mounted") << false << false;
        QTest::newRow("removable-media root, nothing mounted") << true << false;
        QTest::newRow("fstab mount point, disk mounted") << false << true;
        QTest::newRow("removable-media root, disk mounted") << true << true;
    }

    void destinationOnAbsentDisk()
    {
        QFETCH(bool, media);
        QFETCH(bool, mounted);
        // Only the rows with a mounted disk need the namespace. The other two work with plain
        // empty folders and run without special rights.
        if (mounted && !m_namespaceRefused.isEmpty())
            QSKIP(qPrintable(m_namespaceRefused));
        const QString source = fresh(QStringLiteral("src")) + QLatin1Char('/');
        for (const QString &f : ThreeFiles)
            QVERIFY(writeFile(source + f, f.toUtf8()));
        const QString disk =
            media ? fresh(QStringLiteral("media/user/DISK")) : fresh(QStringLiteral("backup-disk"));
        // The media rows leave the fstab without entries, so that just the media root can mark the
        // folder as a disk's place. The other rows are outside that root and depend on the fstab
        // alone.
        listInFstab(media ? QStringList{} : QStringList{disk});
        if (mounted && !privatemounts::mountTmpfs(disk, 1024, &m_namespaceRefused))
            QSKIP(qPrintable(m_namespaceRefused));
        // A folder below the mount point that does not exist yet: the run would have to create it,
        // and that is the step to be refused when the disk is absent.
        const QString dest = disk + QStringLiteral("/Backup/");

        ctlrun::Session s(fresh(QStringLiteral("session")));
        const QString id = s.AddTask(source, dest, [](TTask &t) { t.DisableIndexFiles = false; });
        const QStringList out = s.Run(id);
        const int code = s.ExitCode();
        // All results are gathered before the unmount, which takes the tmpfs and its files away.
        // Hidden entries are listed too, so a stray hidden file or folder on the bare mount point
        // would also fail the test.
        const QStringList made = QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QStringList copied = treeFiles(dest);
        if (mounted)
            privatemounts::unmount(disk);
        if (mounted) {
            QVERIFY2(code == 0, qPrintable(out.join(QLatin1Char('\n'))));
            QCOMPARE(copied, ThreeFiles);
        } else {
            QVERIFY2(code == 1, qPrintable(out.join(QLatin1Char('\n'))));
            QVERIFY2(!ctlrun::linesWith(out, QStringLiteral("Unable to create folder \"") + dest).isEmpty(),
                     qPrintable(out.join(QLatin1Char('\n'))));
            QCOMPARE(made, QStringList());
        }
    }

    // Obsolete processing that would take away more than half of the destination's files, and
    // more than five, stops before the first; the task's option lets it go on.
    void massDeletionGuard_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("refused");
        // The rows sit around the two limits, and both have to be passed. Five of ten and five of
        // six fail the first, as five is not more than five. Eight of twenty passes it but not the
        // second, as 8 * 2 = 16 is below 20. Six of ten passes both, as 6 * 2 = 12 is above 10.
        QTest::newRow("five of ten: a handful") << int(taBackup) << 10 << 5 << false << false;
        QTest::newRow("six of ten") << int(taBackup) << 10 << 6 << false << true;
        QTest::newRow("eight of twenty: not half") << int(taBackup) << 20 << 8 << false << false;
        QTest::newRow("five of six: a handful") << int(taBackup) << 6 << 5 << false << false;
        QTest::newRow("six of ten, allowed") << int(taBackup) << 10 << 6 << true << false;
        QTest::newRow("synchronize, six of ten") << int(taSynchronize) << 10 << 6 << false << true;
        QTest::newRow("synchronize, six of ten, allowed") << int(taSynchronize) << 10 << 6 << true << false;
    }

    void massDeletionGuard()
    {
        QFETCH(int, action);
        QFETCH(int, files);
        QFETCH(int, removed);
        QFETCH(bool, allowed);
        QFETCH(bool, refused);
        const QString source = fresh(QStringLiteral("src")) + QLatin1Char('/');
        const QString dest = fresh(QStringLiteral("dest")) + QLatin1Char('/');
        QStringList names;
        for (int i = 0; i < files; ++i) {
            // Two digits with a leading zero keep the name order equal to the number order, f02
            // before f10, so the list can be compared with treeFiles as it stands. That holds for
            // up to 100 files.
            names << QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(writeFile(source + names.last(), names.last().toUtf8()));
        }
        ctlrun::Session s(fresh(QStringLiteral("session")));
        const QString id = s.AddTask(source, dest, [&](TTask &t) {
            t.TaskAction = TTaskAction(action);
            t.DeleteKind = adkDelete;
            t.DisableIndexFiles = false;
            t.AllowMassDeletion = allowed;
        });
        QStringList out = s.Run(id);
        QVERIFY2(s.ExitCode() == 0, qPrintable(out.join(QLatin1Char('\n'))));
        // The first run must have copied and indexed all the files, or the second would have fewer
        // obsolete ones than the row says.
        QCOMPARE(treeFiles(dest), names);
        // Removes from the front of the list, so names.mid(removed) is what remains: with 10 files
        // and 6 removed, f06 to f09.
        for (int i = 0; i < removed; ++i)
            QVERIFY(QFile::remove(source + names[i]));

        out = s.Run(id);
        const QStringList guardLines = ctlrun::linesWith(out, QStringLiteral("allow mass deletion"));
        if (refused) {
            QVERIFY2(s.ExitCode() == 1, qPrintable(out.join(QLatin1Char('\n'))));
            QCOMPARE(guardLines.size(), 1);
            // The message gives the numbers the decision rests on, here "6 of the 10 files": the
            // obsolete files against those in the destination, not against those left in the
            // source.
            QVERIFY2(
                guardLines.first().contains(QStringLiteral("%1 of the %2 files").arg(removed).arg(files)),
                qPrintable(guardLines.first()));
            QCOMPARE(treeFiles(dest), names);
            // Still refused at the next run: the index keeps the files it left alone.
            out = s.Run(id);
            QCOMPARE(s.ExitCode(), 1);
            QCOMPARE(treeFiles(dest), names);
        } else {
            QVERIFY2(s.ExitCode() == 0, qPrintable(out.join(QLatin1Char('\n'))));
            QVERIFY(guardLines.isEmpty());
            QCOMPARE(treeFiles(dest), names.mid(removed));
        }
        // A synchronize task never copies the files it kept back into the source.
        if (action == int(taSynchronize))
            QCOMPARE(treeFiles(source), names.mid(removed));
    }

    // The option goes through a settings script and back.
    void massDeletionOptionSurvivesExportAndImport()
    {
        const QString dir = fresh(QStringLiteral("export"));
        ctlrun::Session s(dir);
        const QString id = s.AddTask(dir + QStringLiteral("/s/"), dir + QStringLiteral("/d/"),
                                     [](TTask &t) { t.AllowMassDeletion = true; });
        const QString script = dir + QStringLiteral("/out.reg");
        QCOMPARE(ctlrun::tool(ctlrun::program(),
                              {QStringLiteral("--registry"), s.Store(), QStringLiteral("export"), script}),
                 QString());
        QVERIFY(readFile(script).contains("\"AllowMassDeletion\""));
        const QString other = dir + QStringLiteral("/other.db");
        // Imported into a store of its own, so the option found there can only have come through
        // the script. An empty result from ctlrun::tool means the program succeeded.
        QCOMPARE(ctlrun::tool(ctlrun::program(),
                              {QStringLiteral("--registry"), other, QStringLiteral("import"), script}),
                 QString());
        // Changes the default store for this whole process, so that TMainData loads the imported
        // tasks here. It has to come before LoadAll.
        platform::RegistryStore::setDefaultPath(other);
        TMainData data;
        data.LoadAll();
        const TTask *t = data.FindById(id);
        QVERIFY(t);
        QVERIFY(t->AllowMassDeletion);
        // A new task has the option off, which shows that the value above was carried over and is
        // not just the default.
        TTask fresh;
        QVERIFY(!fresh.AllowMassDeletion);
    }
};

QTEST_GUILESS_MAIN(TestRunMounts)
#include "tst_runmounts.moc"
