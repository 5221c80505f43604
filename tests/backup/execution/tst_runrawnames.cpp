// File names that are not UTF-8, backed up by the real brackenholdctl: copied under the very
// same bytes, shown escaped in the log, and taken for unchanged by the next run through the
// index file.
#include "tst_ctl_run.h"

#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path stays a byte array all the way to open(2), so a name such as "\xff" reaches the disk
// without passing through QString. The parent folder must already exist, and O_EXCL makes a second
// write to the same name fail instead of replacing the file.
bool writeRaw(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, not just a negative result.
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    // close() stands first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && ok;
}

// Returns at most the first 4096 bytes, far more than the short texts written here. A file that
// cannot be opened gives "(missing)", which keeps it apart from an empty one.
QByteArray readRaw(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("(missing)");
    QByteArray data(4096, Qt::Uninitialized);
    const ssize_t n = ::read(fd, data.data(), size_t(data.size()));
    ::close(fd);
    // A failed read returns -1, which is turned into an empty result.
    return data.left(n < 0 ? 0 : n);
}

// The names in `folder` as the system keeps them.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> out;
    if (DIR *d = ::opendir(folder.constData())) {
        while (struct dirent *de = ::readdir(d))
            if (qstrcmp(de->d_name, ".") && qstrcmp(de->d_name, ".."))
                out << QByteArray(de->d_name);
        ::closedir(d);
    }
    // readdir() promises no order, so two folders with the same names compare equal only once
    // sorted. A folder that cannot be opened gives an empty list.
    std::sort(out.begin(), out.end());
    return out;
}

struct Result
{
    int code = -1;
    QStringList lines;
};

// Waits up to two minutes for the program. A timeout leaves code at -1 and lines empty, and a
// crash also gives -1, so checking for code 0 covers both.
Result run(const ctlrun::Session &session, const QString &id)
{
    QProcess p;
    session.Start(p, id);
    Result r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Standard error is appended after standard output, so the order of lines across the two
    // streams is not kept.
    r.lines = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())
                  .split(u'\n', Qt::SkipEmptyParts);
    return r;
}

} // namespace

class TestRunRawNames : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void cleanupTestCase()
    {
        // Qt's own removal cannot name files that are not UTF-8.
        QCOMPARE(ctlrun::tool(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir.path()}), QString());
    }

    void namesKeepTheirBytes()
    {
        if (!QFileInfo::exists(ctlrun::program()))
            QSKIP("brackenholdctl is not built in this build folder");
        const QByteArray root = QFile::encodeName(m_dir.path());
        const QByteArray src = root + "/src/", dst = root + "/dst/";
        QVERIFY(::mkdir(src.constData(), 0755) == 0 && ::mkdir(dst.constData(), 0755) == 0);
        // writeRaw() makes no folders, so this one has to exist before "d\xfe/in\xe9ner" is
        // written.
        QVERIFY(::mkdir((src + "d\xfe").constData(), 0755) == 0);
        // Name (bytes) and how the log shows it.
        const QList<QPair<QByteArray, QString>> files = {
            {"\xff", QStringLiteral("\\xFF")},
            {"caf\xe9.txt", QStringLiteral("caf\\xE9.txt")},
            {"\xc3\xa9t\xc3\xa9.txt", QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt")},
            {"d\xfe/in\xe9ner", QStringLiteral("d\\xFE/in\\xE9ner")},
        };
        // Each file holds its own name, so a copy that landed under another file's name would show
        // up as wrong content.
        for (const auto &f : files)
            QVERIFY(writeRaw(src + f.first, "data of " + f.first));

        const ctlrun::Session session(QString::fromUtf8(root) + QStringLiteral("/home"));
        QVERIFY(QDir().mkpath(QString::fromUtf8(root) + QStringLiteral("/home")));
        const QString srcText = QString::fromUtf8(src), dstText = QString::fromUtf8(dst);
        // The second run can recognise unchanged files through the index only if the first one was
        // allowed to write it.
        const QString id = session.AddTask(srcText, dstText, [](TTask &t) {
            t.DisableIndexFiles = false;
            t.LogUseDefault = false; // file lines too
        });
        QVERIFY(!id.isEmpty());

        const Result first = run(session, id);
        QVERIFY2(first.code == 0, qPrintable(first.lines.join(u'\n')));
        for (const auto &f : files) {
            QCOMPARE(readRaw(dst + f.first), "data of " + f.first);
            // The escaped name fills both places of %2: the third file stays readable as UTF-8,
            // while the second gives caf\xE9.txt on both sides of the line.
            const QString copying =
                QStringLiteral("Copying \"%1%2\" to \"%3%2\".").arg(srcText, f.second, dstText);
            QVERIFY2(ctlrun::linesWith(first.lines, copying).size() == 1,
                     qPrintable(first.lines.join(u'\n')));
        }
        QVERIFY(ctlrun::linesWith(first.lines, QStringLiteral("in use")).isEmpty());
        // Nothing under a name the source does not have (an index file aside).
        QList<QByteArray> made = namesIn(dst);
        made.removeIf([](const QByteArray &n) { return n.contains("ndex") || n.endsWith(".idx"); });
        QCOMPARE(made, namesIn(src));
        // namesIn() does not descend, so the subfolder needs its own comparison.
        QCOMPARE(namesIn(dst + "d\xfe"), namesIn(src + "d\xfe"));

        // Same session, task and source as before: no "Copying" line may appear now, and the
        // "Index file loaded" line shows that the index took part in the run.
        const Result second = run(session, id);
        QVERIFY2(second.code == 0, qPrintable(second.lines.join(u'\n')));
        QVERIFY2(ctlrun::linesWith(second.lines, QStringLiteral("Copying")).isEmpty(),
                 qPrintable(second.lines.join(u'\n')));
        QVERIFY2(ctlrun::linesWith(second.lines, QStringLiteral("Index file loaded")).size() == 1,
                 qPrintable(second.lines.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestRunRawNames)
#include "tst_runrawnames.moc"
