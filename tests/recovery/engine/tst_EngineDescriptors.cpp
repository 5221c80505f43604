// Drives read through a descriptor handed to the engine: the engine must never reopen them by
// name (a device opened for the user by a privileged broker cannot be), so the image is unlinked
// before the engine sees it.
#include "EngineTestKit.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

using namespace kit;

// Checks that the engine can list, recover and search a drive known to it just through an open
// descriptor. The first test builds on the FAT image from initTestCase and deletes its name, so
// that image serves one test. The others make their own descriptors to cover refusal and release.
// DriveClearImages empties the list of added drives, and DrivesRescan must run before the count is
// read.
class EngineDescriptors : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Lists the files put on the image with their path and whether they were deleted, for
    // comparison with what the engine finds.
    QJsonArray m_manifest;
    QString m_image;

private slots:
    void initTestCase()
    {
        Library_Initialize(L"/Software/Test");
        DriveListDevices(0);
        m_manifest = makeImage(m_dir.path(), "fat", 8, 16, false, &m_image);
        QVERIFY2(!m_manifest.isEmpty(), "cannot build the FAT image");
    }

    void deletedFilesAreListedAndRecoveredThroughTheDescriptor()
    {
        // Read before the name is removed, because the size and content checks below still need
        // the bytes.
        const QByteArray disk = readFile(m_image);
        const int fd = ::open(QFile::encodeName(m_image).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(QFile::remove(m_image)); // nothing left to reopen by name
        // Drops drives added earlier, so the new one is the single drive at index 0.
        DriveClearImages();
        QCOMPARE(DriveAddDescriptor(fd, L"/dev/held-card"), 1);
        ::close(fd); // the engine keeps its own duplicate

        QVERIFY(finish(DrivesRescan(nullptr, nullptr)));
        QCOMPARE(DriveGetCount(), 1);
        const TDriveRecord *d = DriveGetInformation(0);
        QCOMPARE(QString(d->Path), QString("/dev/held-card"));
        QCOMPARE(d->MediaState, int(DRIVE_STATE_READY));
        QCOMPARE(QString(d->FileSystem), QString("FAT16"));
        QCOMPARE(d->TotalSize, qint64(disk.size()));
        QCOMPARE(d->IsImage, 1); // a regular file; a block device would give 0

        static TScanParams params;
        Events events;
        defaultParams(params, 0, &events);
        QVERIFY2(DriveInitialize(&params) > 0, GetLastErrorString());
        QHash<QString, TFoundFileRecord> deleted;
        // Records are copied into the table by value, under their path. Folders and files that
        // still exist are passed over.
        while (const TFoundFileRecord *r = FileGetNext())
            if (r->Flags & FOUND_FLAG_DELETED && !(r->Flags & FOUND_FLAG_FOLDER))
                deleted.insert(QString::fromWCharArray(FileGetPath(r)), *r);
        int compared = 0;
        const QString stage = m_dir.path() + "/wfat/stage";
        for (const QJsonValue &v : m_manifest) {
            const QJsonObject e = v.toObject();
            const QString path = e["path"].toString();
            QString walked = path; // FAT forgets the first letter of a deleted name
            // For "/docs/a.txt" the path to look for becomes "/docs/_.txt".
            walked[path.lastIndexOf('/') + 1] = '_';
            const QByteArray original = readFile(stage + path);
            // Files whose bytes no longer lie in one unbroken run on the disk are skipped, as are
            // those not listed under either form of the path.
            if (!e["deleted"].toBool() || !disk.contains(original)
                || !(deleted.contains(path) || deleted.contains(walked)))
                continue;
            QCOMPARE(recover(deleted.value(path, deleted.value(walked)), m_dir.path() + "/out.bin"),
                     original);
            ++compared;
        }
        // Without this the test would pass even if the loop had skipped every file.
        QVERIFY2(compared > 0, "no deleted file was listed under its own path");
        // The signature search has to work through the same descriptor, with the parameters
        // already set up above.
        QVERIFY(finish(DriveSearchSignatures()));
        QVERIFY(!events.found.empty());
    }

    void unusableDescriptorsAreRefused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("closed") << "closed";
        QTest::newRow("negative") << "negative";
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe") << "pipe";
    }
    void unusableDescriptorsAreRefused()
    {
        QFETCH(QString, what);
        int fds[2] = {-1, -1};
        int fd = -1;
        if (what == "folder")
            fd = ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        else if (what == "pipe" && ::pipe(fds) == 0)
            fd = fds[0];
        else if (what == "negative")
            fd = -1;
        else
            fd = 1000;
        QCOMPARE(DriveAddDescriptor(fd, L"/dev/bad"), 0);
        // The message has to name the drive by the label passed in, since a bare descriptor number
        // would tell the user little.
        QVERIFY2(QString::fromUtf8(GetLastErrorString()).contains("/dev/bad"), GetLastErrorString());
        // Closes the folder or both ends of the pipe. Unused slots hold -1, and 1000 was not
        // opened here.
        for (int f : {fd, fds[1]})
            if (f >= 0 && f != 1000)
                ::close(f);
    }

    // Forgetting the added drives also lets go of the descriptors.
    void clearingForgetsTheDescriptor()
    {
        const QString file = m_dir.path() + "/small.img";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, '\0'));
        f.close();
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        // The test closes its own descriptor next, so any that remains on this file belongs to the
        // engine.
        QCOMPARE(DriveAddDescriptor(fd, L"/dev/held-small"), 1);
        ::close(fd);
        DriveClearImages();
        QVERIFY(finish(DrivesRescan(nullptr, nullptr)));
        QCOMPARE(DriveGetCount(), 0);
        // On Linux this folder has one link per open descriptor of the process, pointing at the
        // opened file.
        const QString fdDir = "/proc/self/fd";
        for (const QFileInfo &link : QDir(fdDir).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            QVERIFY2(link.symLinkTarget() != file, "a descriptor of the image is still open");
    }

    void cleanupTestCase() { Library_Finalize(); }
};

QTEST_GUILESS_MAIN(EngineDescriptors)
#include "tst_EngineDescriptors.moc"
