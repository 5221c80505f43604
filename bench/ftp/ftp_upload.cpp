// Uploads a local folder tree to an FTP server the way the FTP storage does: each folder is
// entered (listed) or made, and each file goes to a temporary name and is renamed into
// place. With --direct the files are stored under their names at once, to show what the
// safe replacement costs.
//
//   ftp_upload [--direct] HOST PORT USER PASSWORD LOCAL_DIR REMOTE_DIR

#include "backup/execution/FtpClient.h"
#include "backup/execution/TaskThreadStorageFtp.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool direct = args.removeAll(QStringLiteral("--direct")) > 0;
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: ftp_upload [--direct] HOST PORT USER PASSWORD LOCAL_DIR REMOTE_DIR\n");
        return 2;
    }
    TFtpClientSettings s;
    s.Host = args[0];
    s.Port = args[1].toInt();
    s.User = args[2];
    s.Password = args[3];
    s.Passive = true;
    TFtpClient ftp;
    ftp.SetSettings(s);
    QElapsedTimer clock;
    clock.start();
    if (!ftp.Connect()) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(ftp.LastError()));
        return 1;
    }
    const QString local = QFileInfo(args[4]).absoluteFilePath();
    QString remote = args[5];
    if (!remote.endsWith(u'/'))
        remote += u'/';

    auto enter = [&ftp](const QString &folder) {
        QList<TFtpEntry> entries;
        if (ftp.List(folder, entries))
            return true;
        return ftp.MakeDir(folder.chopped(1)) && ftp.List(folder, entries);
    };
    if (!enter(remote))
        return 1;
    int files = 0;
    qint64 bytes = 0;
    // Folders first, then their files, as the scan of a run does.
    QStringList folders{local};
    for (QDirIterator it(local, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        folders << it.next();
    folders.sort();
    for (const QString &folder : std::as_const(folders)) {
        const QString rel = folder.mid(local.size());
        const QString target =
            remote + (rel.startsWith(u'/') ? rel.mid(1) : rel) + (rel.isEmpty() ? "" : "/");
        if (!enter(target)) {
            std::fprintf(stderr, "folder %s: %s\n", qPrintable(target), qPrintable(ftp.LastError()));
            return 1;
        }
        for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
            const QString dest = target + fi.fileName();
            const QString temp = TFtpStorage::UploadTempPath(dest);
            const bool ok = direct ? ftp.Upload(fi.filePath(), dest)
                                   : ftp.Upload(fi.filePath(), temp) && ftp.Rename(temp, dest);
            if (!ok) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(dest), qPrintable(ftp.LastError()));
                return 1;
            }
            ++files;
            bytes += fi.size();
        }
    }
    const double secs = clock.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "%d files, %lld bytes in %.2f s (%.1f MiB/s)\n", files, bytes, secs,
                 bytes / secs / 1048576.0);
    return 0;
}
