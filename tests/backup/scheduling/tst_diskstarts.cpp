// Removable-disk starts in the running program: an ext4 image labelled by mkfs, loop-mounted in
// a private mount namespace while `brackenhold --headless` runs there, starts the tasks whose
// label or serial matches (the serial decides over a wrong mount point) and no other; a task
// that requires an absent disk refuses to start.
#include "HeadlessInstance.h"

#include <QStandardPaths>

#include <unistd.h>

// Judges the running program by the files its tasks copy and the lines they log. In the first test
// a photo goes from a plain folder into a disk image, appears at the tasks' common source when a
// shell script mounts that image, and ends up in the destinations of the tasks that started. The
// second hands two start requests to an instance and compares their outcomes. Both share one
// HeadlessInstance, so the store keeps the first test's tasks for the second, and both create
// their tasks before the instance starts.
class TestDiskStarts : public QObject
{
    Q_OBJECT
    HeadlessInstance h;

    // Gives the exit code, or -1 when the program could not be started or ran past two minutes;
    // `out` is filled only when it ended. Error output is merged into the text, so the warning on
    // a non-zero code shows what the tool complained about.
    static int run(const QString &program, const QStringList &args, QString *out = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(120000))
            return -1;
        const QString text = QString::fromUtf8(p.readAll());
        if (out)
            *out = text;
        if (p.exitCode() != 0)
            qWarning("%s: %s", qPrintable(program), qPrintable(text));
        return p.exitCode();
    }

private slots:
    void arrivalStartsMatchingTasks()
    {
        if (::geteuid() != 0)
            QSKIP("loop-mounting a disk image needs root");
        // With folders given, findExecutable searches those and not PATH, so the sbin tools are
        // found even when PATH lacks their folders.
        for (const char *tool : {"unshare", "mount", "mkfs.ext4"})
            if (QStandardPaths::findExecutable(QLatin1String(tool),
                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                QStringLiteral("/usr/bin"), QStringLiteral("/bin")})
                    .isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        const QString content = h.dir.filePath(QStringLiteral("content"));
        QVERIFY(HeadlessInstance::write(content + QStringLiteral("/photo.jpg"), "camera data"));
        const QString image = h.dir.filePath(QStringLiteral("card.img"));
        // The first eight hex digits, 5e1f00d2, are what the By Serial task below names in
        // capitals as 5E1F00D2.
        const QString uuid = QStringLiteral("5e1f00d2-7a3b-4c5d-8e9f-0a1b2c3d4e5f");
        // -d fills the new file system from the folder while creating it, so the photo gets in
        // without a mount. The size, 4M, lets mkfs create the image file itself.
        QCOMPARE(
            run(QStringLiteral("mkfs.ext4"),
                {QStringLiteral("-q"), QStringLiteral("-L"), QStringLiteral("BHCARD"), QStringLiteral("-U"),
                 uuid, QStringLiteral("-d"), content, image, QStringLiteral("4M")}),
            0);
        const QString mnt = h.dir.filePath(QStringLiteral("media/card"));
        QVERIFY(QDir().mkpath(mnt));

        // The mount point is the source of all three tasks and stays empty until the image is
        // mounted, so a photo in a destination proves a run after the arrival.
        const QString byLabel =
            h.newTask(QStringLiteral("By Label"), mnt, h.dir.filePath(QStringLiteral("d-label")),
                      {QStringLiteral("AutoRun\\SmartDetect\\SmartDetectUse=1"),
                       QStringLiteral("AutoRun\\SmartDetect\\SmartDetectVolumeInfo=BHCARD")});
        // The serial is filled in as well as a mount point the disk does not get: the serial decides.
        const QString bySerial =
            h.newTask(QStringLiteral("By Serial"), mnt, h.dir.filePath(QStringLiteral("d-serial")),
                      {QStringLiteral("AutoRun\\SmartDetect\\SmartDetectUse=1"),
                       QStringLiteral("AutoRun\\SmartDetect\\SmartDetectDriveLetter=/media/elsewhere"),
                       QStringLiteral("AutoRun\\SmartDetect\\SmartDetectSerialNumber=5E1F00D2")});
        // Differs from By Label in the label alone: if the arrival of just any disk started tasks,
        // the photo would turn up in d-other too.
        const QString otherDisk =
            h.newTask(QStringLiteral("Other Disk"), mnt, h.dir.filePath(QStringLiteral("d-other")),
                      {QStringLiteral("AutoRun\\SmartDetect\\SmartDetectUse=1"),
                       QStringLiteral("AutoRun\\SmartDetect\\SmartDetectVolumeInfo=OTHERCARD")});
        QVERIFY(!byLabel.isEmpty() && !bySerial.isEmpty() && !otherDisk.isEmpty());

        // Everything below runs in a mount namespace of its own: the mount is seen by the
        // instance started there and by nothing else on the machine.
        const QString script =
            QStringLiteral("set -e\n"
                           "\"$BH\" --headless --registry \"$STORE\" >\"$OUT\" 2>&1 &\n"
                           "pid=$!\n"
                           "i=0; until ls \"$XDG_RUNTIME_DIR\"/brackenhold-*.sock >/dev/null 2>&1; do "
                           "i=$((i+1)); [ $i -lt 400 ] || exit 3; sleep 0.05; done\n"
                           "sleep 1\n"
                           "mount -o loop \"$IMG\" \"$MNT\"\n"
                           "i=0; until [ -f \"$D1/photo.jpg\" ] && [ -f \"$D2/photo.jpg\" ]; do i=$((i+1)); "
                           "[ $i -lt 1200 ] || break; sleep 0.05; done\n"
                           "sleep 2\n"
                           "\"$BH\" --registry \"$STORE\" /EXITNOW\n"
                           "wait $pid\n"
                           "umount \"$MNT\"\n");
        // The script waits up to 400 x 0.05 = 20 s for the socket, then one second more because
        // the socket opens before the tasks are loaded. After the mount it allows 1200 x 0.05 = 60
        // s for both copies and then breaks instead of exiting, so the instance is still ended and
        // the checks below report what is absent. The two seconds after that give a wrongly
        // started third task time to show.
        QProcess p;
        // Paths reach the script as variables expanded inside quotes, so it needs no escaping of
        // its own. The copy leaves h.env as it was for the later calls.
        QProcessEnvironment e = h.env;
        e.insert(QStringLiteral("BH"), HeadlessInstance::bin(QStringLiteral("brackenhold")));
        e.insert(QStringLiteral("STORE"), h.store);
        e.insert(QStringLiteral("OUT"), h.dir.filePath(QStringLiteral("instance.out")));
        e.insert(QStringLiteral("IMG"), image);
        e.insert(QStringLiteral("MNT"), mnt);
        e.insert(QStringLiteral("D1"), h.dir.filePath(QStringLiteral("d-label")));
        e.insert(QStringLiteral("D2"), h.dir.filePath(QStringLiteral("d-serial")));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        // Private propagation keeps the mount from spreading back to the parent namespace. The
        // destinations lie on the ordinary file system, so the copies can be read from here
        // afterwards.
        p.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"), script});
        // The script's own waits add up to at most 20 + 1 + 60 + 2 = 83 s, which leaves room for
        // starting and ending the instance.
        QVERIFY(p.waitForFinished(180000));
        // Under `set -e` a refused mount ends the script with a non-zero code before anything is
        // copied, which counts as a skip. When the mount works but no task starts, the script can
        // still end with 0, so that case goes on to fail below.
        if (p.exitCode() != 0 && !QFile::exists(h.dir.filePath(QStringLiteral("d-label/photo.jpg"))))
            QSKIP(qPrintable(QStringLiteral("no loop mount here: %1")
                                 .arg(QString::fromUtf8(HeadlessInstance::read(
                                     h.dir.filePath(QStringLiteral("instance.out")))))));
        // What the instance and the two tasks said, for a failure to show.
        const QByteArray said = HeadlessInstance::read(h.dir.filePath(QStringLiteral("instance.out")))
                                + "\n--- By Label:\n" + h.log(byLabel).toUtf8() + "\n--- By Serial:\n"
                                + h.log(bySerial).toUtf8();
        QVERIFY2(p.exitCode() == 0, said.constData());
        QVERIFY2(QFile::exists(h.dir.filePath(QStringLiteral("d-serial/photo.jpg"))), said.constData());
        QCOMPARE(HeadlessInstance::read(h.dir.filePath(QStringLiteral("d-label/photo.jpg"))),
                 QByteArray("camera data"));
        QCOMPARE(HeadlessInstance::read(h.dir.filePath(QStringLiteral("d-serial/photo.jpg"))),
                 QByteArray("camera data"));
        // The file shows that nothing was copied, the log that no run began, which also covers a
        // run that started and copied nothing.
        QVERIFY(!QFile::exists(h.dir.filePath(QStringLiteral("d-other/photo.jpg"))));
        QCOMPARE(h.starts(otherDisk), 0);
    }

    // Two tasks with the same source and the same requirement differ in the disk they name, so a
    // refusal of one while the other runs comes from the disk check and not from the way they were
    // started.
    void absentRequiredDiskRefusesTheStart()
    {
        const QString src = h.dir.filePath(QStringLiteral("plain-src"));
        const QString dst = h.dir.filePath(QStringLiteral("plain-dst"));
        QVERIFY(HeadlessInstance::write(src + QStringLiteral("/a.txt"), "a"));
        const QString id =
            h.newTask(QStringLiteral("Needs Disk"), src, dst,
                      {QStringLiteral("AutoRun\\SmartDetect\\SmartDetectUse=1"),
                       QStringLiteral("AutoRun\\SmartDetect\\SmartDetectNoMediaNoRun=1"),
                       QStringLiteral("AutoRun\\SmartDetect\\SmartDetectVolumeInfo=NOSUCHDISK")});
        // The same with the root file system's mount point as its "drive": present, so it runs.
        const QString present =
            h.newTask(QStringLiteral("Disk Present"), src, h.dir.filePath(QStringLiteral("root-dst")),
                      {QStringLiteral("AutoRun\\SmartDetect\\SmartDetectUse=1"),
                       QStringLiteral("AutoRun\\SmartDetect\\SmartDetectNoMediaNoRun=1"),
                       QStringLiteral("AutoRun\\SmartDetect\\SmartDetectDriveLetter=/")});
        QVERIFY(!id.isEmpty() && !present.isEmpty());
        // If a check fails before stop() is reached, the QProcess destructor kills the instance.
        QProcess instance;
        QVERIFY(h.start(instance));
        // Both requests travel in one command line. Its exit code covers the hand-over, not the
        // runs, so the outcomes are polled for next.
        QCOMPARE(
            h.handOver({QStringLiteral("/RUNTASKBYID=") + id, QStringLiteral("/RUNTASKBYID=") + present}), 0);
        // Each poll runs brackenholdctl afresh to read the log.
        QTRY_VERIFY_WITH_TIMEOUT(h.log(id).contains(QStringLiteral("required disk not present")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.dir.filePath(QStringLiteral("root-dst/a.txt"))), 30000);
        // Checked after both outcomes have shown: any earlier, the file could be absent merely
        // because the request had not been dealt with yet.
        QVERIFY(!QFile::exists(dst + QStringLiteral("/a.txt")));
        QCOMPARE(h.starts(id), 0);
        QVERIFY(h.stop(instance));
    }
};

// No display is needed, but an application object is: HeadlessInstance::bin() looks for the
// programs in the folder of this test's own executable.
QTEST_GUILESS_MAIN(TestDiskStarts)
#include "tst_diskstarts.moc"
