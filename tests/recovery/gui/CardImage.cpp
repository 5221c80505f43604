/*
 * Builds a FAT image file with command-line tools and no mounting, and remembers the contents so
 * that a test can compare what it recovers. Build formats an empty file, copies in generated
 * files, deletes some of them and finally writes one picture straight into the image. Each outside
 * program runs through one helper, and the first failure ends Build with false, leaving the
 * members filled so far.
 */
#include "CardImage.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QString mkfs()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"));
    // The sbin folders are often missing from a normal user's PATH.
    return found.isEmpty() ? QStringLiteral("/sbin/mkfs.vfat") : found;
}

bool tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Also false when the program could not be started or takes longer than 30 seconds.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAll();
        return false;
    }
    return true;
}

QByteArray repeat(const QByteArray &line, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += line;
    return b;
}

} // namespace

bool TCardImage::ToolsPresent()
{
    for (const char *t : {"mcopy", "mmd", "mdel"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty())
            return false;
    }
    return QFile::exists(mkfs());
}

QByteArray TCardImage::Png(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(0xff, 0x99, 0x33));
    g.setColorAt(1, QColor(0x66, 0x33, 0x99));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(0xff, 0xee, 0x55));
    p.drawEllipse(QPoint(width / 2, height / 2), width / 5, width / 5);
    p.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return data;
}

bool TCardImage::Build(const QTemporaryDir &dir, int sizeMb)
{
    Path = dir.filePath(QStringLiteral("card.img"));
    {
        // The inner block closes the file before mkfs.vfat opens it.
        QFile img(Path);
        if (!img.open(QIODevice::WriteOnly) || !img.resize(qint64(sizeMb) * 1024 * 1024))
            return false;
    }
    if (!tool(mkfs(), {QStringLiteral("-n"), QStringLiteral("CARD"), Path}))
        return false;
    Deleted = {{QStringLiteral("DCIM/sunset.png"), Png(160, 120)},
               {QStringLiteral("DCIM/beach.png"), Png(200, 150)},
               {QStringLiteral("notes.txt"), repeat("milk, bread, apples\n", 150)}};
    Live = {{QStringLiteral("keep.txt"), repeat("a live file\n", 100)}};
    if (!tool(QStringLiteral("mmd"), {QStringLiteral("-i"), Path, QStringLiteral("::DCIM")}))
        return false;
    int n = 0;
    for (const auto *files : {&Deleted, &Live}) {
        for (auto it = files->begin(); it != files->end(); ++it) {
            const QString local = dir.filePath(QStringLiteral("src%1").arg(n++));
            QFile f(local);
            if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
                return false;
            // Closing flushes the data, which mcopy reads as a separate process.
            f.close();
            if (!tool(QStringLiteral("mcopy"),
                      {QStringLiteral("-i"), Path, local, QStringLiteral("::") + it.key()}))
                return false;
        }
    }
    // Deletion comes after every copy, so no later file can take the freed clusters and overwrite
    // the deleted contents.
    QStringList del{QStringLiteral("-i"), Path};
    for (auto it = Deleted.begin(); it != Deleted.end(); ++it)
        del << QStringLiteral("::") + it.key();
    if (!tool(QStringLiteral("mdel"), del))
        return false;
    Orphan = Png(120, 90);
    // ReadWrite keeps the existing image, where WriteOnly alone would truncate it. The offset of 3
    // MiB lies far behind the few small files, and sizeMb must leave room for the picture after
    // it.
    QFile img(Path);
    return img.open(QIODevice::ReadWrite) && img.seek(3 * 1024 * 1024) && img.write(Orphan) == Orphan.size();
}
