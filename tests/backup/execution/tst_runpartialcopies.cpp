// Copies broken off by kill -9 of the real brackenholdctl leave nothing in the destination,
// and the names the copy used to write beside a target no longer stand in the way: a name of
// 250 bytes is copied, and a user's file named like an old unfinished copy is backed up.
#include "tst_ctl_run.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <dirent.h>
#include <sys/types.h>

namespace {

constexpr qint64 BigSize = 200ll << 20;

bool writeRandom(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (f.write(block) != block.size())
            return false;
    }
    return true;
}

QByteArray sha1(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

// Every entry below `folder`, hidden ones too, relative to it.
QStringList everything(const QString &folder, const QString &rel = QString())
{
    QStringList out;
    for (const QFileInfo &e :
         QDir(folder + rel)
             .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name)) {
        out << rel + e.fileName() + (e.isDir() ? QStringLiteral("/") : QString());
        if (e.isDir())
            out += everything(folder, rel + e.fileName() + QLatin1Char('/'));
    }
    return out;
}

// Bytes the process has written so far; -1 once it is gone.
qint64 bytesWritten(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

class TestRunPartialCopies : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void killedCopiesLeaveNothingAndLongNamesCopy()
    {
        if (!QFileInfo::exists(ctlrun::program()))
            QSKIP("brackenholdctl is not built in this build folder");
        const QString src = m_dir.path() + QStringLiteral("/src/"),
                      dst = m_dir.path() + QStringLiteral("/dst/"),
                      home = m_dir.path() + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(src) && QDir().mkpath(dst) && QDir().mkpath(home));
        const QString longName = QString(246, QLatin1Char('a')) + QStringLiteral(".txt"); // 250 bytes
        const QString oldPartial = QStringLiteral(".big.bin.bhpart~k2");
        QVERIFY(writeRandom(src + longName, 1024));
        QVERIFY(writeRandom(src + oldPartial, 4096));
        QVERIFY(writeRandom(src + QStringLiteral("big.bin"), BigSize));

        const ctlrun::Session session(home);
        // About 10 MB/s: the big file takes long enough to be cut off in the middle.
        const QString slow = session.AddTask(src, dst, [](TTask &t) {
            t.BandwidthUseDefault = false;
            t.BandwidthUse = true;
            t.BandwidthValue = 80;
            t.BandwidthMeasureKind = bmkMBits;
        });
        const QString plain = session.AddTask(src, dst, [](TTask &t) {
            t.BandwidthUseDefault = false;
            t.BandwidthUse = false;
        });
        QVERIFY(!slow.isEmpty() && !plain.isEmpty());

        for (int round = 0; round < 5; ++round) {
            QProcess p;
            session.Start(p, slow);
            QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
            // Killed once some tens of megabytes of the big file are written.
            qint64 written = 0;
            while ((written = bytesWritten(p.processId())) >= 0 && written < (24ll << 20)
                   && p.state() == QProcess::Running)
                QThread::msleep(20);
            QCOMPARE(p.state(), QProcess::Running);
            QCOMPARE(::kill(pid_t(p.processId()), SIGKILL), 0);
            QVERIFY(p.waitForFinished());
            QCOMPARE(p.exitStatus(), QProcess::CrashExit);
            // The small files are in place; of the big one, not a trace under any name.
            QCOMPARE(everything(dst), QStringList({oldPartial, longName}));
        }

        QProcess p;
        session.Start(p, plain);
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out));
        QCOMPARE(everything(dst), QStringList({oldPartial, longName, QStringLiteral("big.bin")}));
        for (const QString &name : {oldPartial, longName, QStringLiteral("big.bin")})
            QCOMPARE(sha1(dst + name), sha1(src + name));
    }
};

QTEST_GUILESS_MAIN(TestRunPartialCopies)
#include "tst_runpartialcopies.moc"
