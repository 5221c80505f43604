// Faults on real volumes built here: a deleted picture written around a live file (FAT), ext4
// records the kernel emptied on deletion, and unreadable sectors during search and recovery.
#include "EngineTestKit.h"
#include "recovery/engine/Engine.h"

#include <QTemporaryDir>

using namespace kit;

namespace {

TScanParams s_params;

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAll();
        return false;
    }
    return true;
}

QByteArray text(int bytes, char fill)
{
    QByteArray b;
    while (b.size() < bytes)
        b += QByteArray("line of a live file ") + fill + "\n";
    return b.left(bytes);
}

const TFoundFileRecord *fileNamed(const QString &name)
{
    for (int32_t i = 0;; ++i) {
        const TFoundFileRecord *r = FileGetInfo(i + 1);
        if (!r)
            return nullptr;
        if (r->Name && QString::fromWCharArray(r->Name).compare(name, Qt::CaseInsensitive) == 0)
            return r;
        if (qEnvironmentVariableIsSet("SHOW_NAMES"))
            qDebug() << (r->Name ? QString::fromWCharArray(r->Name) : QString()) << r->Flags << r->Size;
    }
}

// Recovers the record and returns what was written, with the job's result.
QByteArray recoverWithResult(const TFoundFileRecord &r, const QString &target, Events &events, int &result)
{
    HENGINEJOB job = FileRecovery(wide(target).c_str(), &Events::sink, &events, &r);
    result = -1;
    if (!job || JobWait(job, 60000) != 1)
        return "<job failed>";
    result = JobGetResult(job);
    JobClose(job);
    return readFile(target);
}

} // namespace

class TestEngineFaults : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_fat;
    QByteArray m_png;
    qint64 m_pngStart = -1; // where the picture's first cluster lies

private slots:
    void initTestCase()
    {
        Library_Initialize(nullptr);
        const QString d = m_dir.path();
        QVERIFY(run("convert", {"-size", "120x90", "plasma:", d + "/p.png"}));
        m_png = readFile(d + "/p.png");
        QVERIFY(m_png.size() > 8 * 2048);
        // FAT16 with 2 KiB clusters: a.txt, then b.txt; a.txt deleted; the picture takes a.txt's
        // cluster, jumps over the live b.txt and goes on after it; then it is deleted.
        m_fat = d + "/fat.img";
        QFile img(m_fat);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(16 << 20));
        img.close();
        QVERIFY(run("/usr/sbin/mkfs.vfat", {"-F", "16", "-s", "4", m_fat}));
        QFile a(d + "/a.txt"), b(d + "/b.txt");
        QVERIFY(a.open(QIODevice::WriteOnly) && a.write(text(2000, 'a')) == 2000);
        QVERIFY(b.open(QIODevice::WriteOnly) && b.write(text(2000, 'b')) == 2000);
        a.close();
        b.close();
        QVERIFY(run("mcopy", {"-i", m_fat, d + "/a.txt", d + "/b.txt", "::"}));
        QVERIFY(run("mdel", {"-i", m_fat, "::a.txt"}));
        QVERIFY(run("mcopy", {"-i", m_fat, d + "/p.png", "::p.png"}));
        QVERIFY(run("mdel", {"-i", m_fat, "::p.png"}));
        const QByteArray image = readFile(m_fat);
        m_pngStart = image.indexOf(m_png.left(2048));
        QVERIFY(m_pngStart > 0);
        QVERIFY2(image.indexOf(m_png) < 0, "the picture should lie in two pieces");
    }

    // The search parses a picture along the free clusters and recovery reads it the same way:
    // the live file between its pieces is no part of it.
    void carvedFileSkipsLiveClusters()
    {
        QCOMPARE(useImage(m_fat), 1);
        Events events;
        defaultParams(s_params, 0, &events);
        std::memset(s_params.Selection, 0, sizeof s_params.Selection);
        s_params.Selection[SIG_PNG] = 1;
        QVERIFY(DriveInitialize(&s_params) > 0);
        QVERIFY(finish(DriveSearchSignatures()));
        QCOMPARE(int(events.found.size()), 1);
        const TFoundFileRecord hit = events.found.front();
        QCOMPARE(hit.Offset, m_pngStart);
        QCOMPARE(hit.Size, qint64(m_png.size()));
        int result = -1;
        QCOMPARE(recoverWithResult(hit, m_dir.path() + "/hit.png", events, result), m_png);
        QCOMPARE(result, int(JOB_RESULT_COMPLETE));
    }

    // A deleted text written around a live text file: the search follows the free clusters, so
    // the note comes back whole and holds no line of the live file.
    void carvedTextSkipsLiveClusters()
    {
        const QString d = m_dir.path();
        const QString fat = d + "/text.img";
        QFile img(fat);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(16 << 20));
        img.close();
        QVERIFY(run("/usr/sbin/mkfs.vfat", {"-F", "16", "-s", "4", fat}));
        QByteArray note;
        for (int i = 0; note.size() < 7000; ++i)
            note += "Note " + QByteArray::number(i) + ": the meeting moved to Thursday afternoon.\n";
        QFile a(d + "/a.txt"), b(d + "/b.txt"), n(d + "/note.txt");
        QVERIFY(a.open(QIODevice::WriteOnly) && a.write(text(2000, 'a')) == 2000);
        QVERIFY(b.open(QIODevice::WriteOnly) && b.write(text(2000, 'b')) == 2000);
        QVERIFY(n.open(QIODevice::WriteOnly) && n.write(note) == note.size());
        a.close();
        b.close();
        n.close();
        QVERIFY(run("mcopy", {"-i", fat, d + "/a.txt", d + "/b.txt", "::"}));
        QVERIFY(run("mdel", {"-i", fat, "::a.txt"}));
        QVERIFY(run("mcopy", {"-i", fat, d + "/note.txt", "::note.txt"}));
        QVERIFY(run("mdel", {"-i", fat, "::note.txt"}));
        const QByteArray image = readFile(fat);
        const qint64 start = image.indexOf(note.left(2048));
        QVERIFY(start > 0);
        QVERIFY2(image.indexOf(note) < 0, "the note should lie in two pieces");

        QCOMPARE(useImage(fat), 1);
        Events events;
        defaultParams(s_params, 0, &events);
        std::memset(s_params.Selection, 0, sizeof s_params.Selection);
        s_params.Selection[SIG_TXT] = 1;
        QVERIFY(DriveInitialize(&s_params) > 0);
        QVERIFY(finish(DriveSearchSignatures()));
        QCOMPARE(int(events.found.size()), 1);
        const TFoundFileRecord hit = events.found.front();
        QCOMPARE(hit.Offset, start);
        QCOMPARE(hit.Size, qint64(note.size()));
        int result = -1;
        QCOMPARE(recoverWithResult(hit, d + "/note-back.txt", events, result), note);
        QCOMPARE(result, int(JOB_RESULT_COMPLETE));
    }

    // Unreadable sectors: the search still finds what lies beside them in the same chunk, and
    // recovery retries as configured, writes the rest, zero-fills only the failing sectors, and
    // says the file is damaged.
    void unreadableSectors_data()
    {
        QTest::addColumn<bool>("fileSystemRecord");
        QTest::newRow("cluster hit") << false;
        QTest::newRow("deleted FAT record") << true;
    }
    void unreadableSectors()
    {
        QFETCH(bool, fileSystemRecord);
        QCOMPARE(useImage(m_fat), 1);
        Events events;
        defaultParams(s_params, 0, &events);
        std::memset(s_params.Selection, 0, sizeof s_params.Selection);
        s_params.Selection[SIG_PNG] = 1;
        s_params.RetryCount = 2;
        s_params.RetryPauseMs = 1;
        s_params.ReadBufferBytes = 4 << 20;
        QVERIFY(DriveInitialize(&s_params) > 0);
        // One sector just before the picture, in the chunk that holds its start.
        engine::simulateReadErrors(m_pngStart - 512, m_pngStart);
        QVERIFY(finish(DriveSearchSignatures()));
        engine::simulateReadErrors(-1, -1);
        QCOMPARE(int(events.readErrors.size()), 1);
        QCOMPARE(events.readErrors[0].Position, m_pngStart - 512);
        QCOMPARE(events.readErrors[0].RetryCount, 2);
        QCOMPARE(int(events.found.size()), 1);

        TFoundFileRecord r = events.found.front();
        if (fileSystemRecord) {
            const TFoundFileRecord *p = fileNamed("_.png"); // a deleted short name loses its first letter
            QVERIFY(p);
            QVERIFY(p->Flags & FOUND_FLAG_DELETED);
            r = *p;
        }
        // The third sector of the picture cannot be read.
        const qint64 bad = m_pngStart + 1024;
        engine::simulateReadErrors(bad, bad + 512);
        Events rec;
        int result = -1;
        const QByteArray got = recoverWithResult(r, m_dir.path() + "/damaged.png", rec, result);
        engine::simulateReadErrors(-1, -1);
        QCOMPARE(result, int(JOB_RESULT_DAMAGED));
        QByteArray expected = m_png;
        expected.replace(1024, 512, QByteArray(512, '\0'));
        QCOMPARE(got, expected);
        QCOMPARE(int(rec.readErrors.size()), 1);
        QCOMPARE(rec.readErrors[0].Position, bad);
        QCOMPARE(rec.readErrors[0].RetryCount, 2);
        QVERIFY2(rec.log.join('\n').contains("1 unreadable sectors"), qPrintable(rec.log.join('\n')));
    }

    // ext4 empties a deleted file's record (size 0, no extents): the name is listed without
    // content, recovering it writes nothing and says why, and the cluster search finds the data.
    // (Kernels since 5.15 also wipe the name; the record is left here as older ones leave it,
    // by debugfs after the kernel wrote the file.)
    void ext4EmptiedRecords()
    {
        const QString d = m_dir.path();
        const QString ext = d + "/ext.img";
        QFile img(ext);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(16 << 20));
        img.close();
        QVERIFY(run("/usr/sbin/mkfs.ext4", {"-q", "-F", ext}));
        QDir().mkpath(d + "/mnt");
        const QString script = QString("mount -o loop '%1' '%2/mnt' && cp /etc/services '%2/mnt/a.txt' && "
                                       "cp '%2/p.png' '%2/mnt/pic.png' && umount '%2/mnt'")
                                   .arg(ext, d);
        if (!run("unshare", {"-m", "sh", "-c", script}))
            QSKIP("mounting an ext4 image needs root and loop devices");
        QVERIFY(run("/usr/sbin/debugfs", {"-w", "-R", "rm pic.png", ext}));
        for (const char *set : {"size 0", "block[0] 0xf30a", "block[3] 0", "block[4] 0", "block[5] 0"})
            QVERIFY(run("/usr/sbin/debugfs",
                        {"-w", "-R", QStringLiteral("sif <13> ") + QString::fromLatin1(set), ext}));
        QCOMPARE(useImage(ext), 1);
        Events events;
        defaultParams(s_params, 0, &events);
        std::memset(s_params.Selection, 0, sizeof s_params.Selection);
        s_params.Selection[SIG_PNG] = 1;
        QVERIFY(DriveInitialize(&s_params) > 0);
        const TFoundFileRecord *p = fileNamed("pic.png");
        QVERIFY(p);
        QVERIFY(p->Flags & FOUND_FLAG_DELETED);
        QVERIFY(p->Flags & FOUND_FLAG_NO_CONTENT);
        const TFoundFileRecord named = *p;
        Events rec;
        int result = -1;
        const QString target = d + "/pic.png";
        recoverWithResult(named, target, rec, result);
        QCOMPARE(result, int(JOB_RESULT_FAILED));
        QVERIFY(!QFile::exists(target));
        QVERIFY2(rec.log.join('\n').contains("only the cluster search can find its data"),
                 qPrintable(rec.log.join('\n')));
        QVERIFY(finish(DriveSearchSignatures()));
        QCOMPARE(int(events.found.size()), 1);
        QCOMPARE(recover(events.found.front(), d + "/carved.png"), m_png);
    }

    void cleanupTestCase() { Library_Finalize(); }
};

QTEST_GUILESS_MAIN(TestEngineFaults)
#include "tst_EngineFaults.moc"
