// Archives every file below a folder with the built-in ZIP compressor, as a one-archive task
// run does: zip_tree <folder> <archive> <level>.

#include "backup/execution/TaskThreadCompressZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>

namespace {

// Collects the paths of a folder tree first, then passes them all to the compressor in one call.
// The host shows errors and warnings on stderr, drops other messages and progress, and never
// reports termination, so a run cannot be cancelled through it. The compressor's result becomes
// the exit code.
class BenchHost : public TLauncherHost
{
public:
    void Log(TLogKind kind, const QString &text) override
    {
        if (kind == lkError || kind == lkWarning)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool Terminated() const override { return false; }
    QString TempFolder() const override { return QDir::tempPath() + u'/'; }
    void SetProgress(const QString &, uint64_t) override {}
    void SetProgressDone(uint64_t) override {}
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Four, because the program name counts as the first argument.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: zip_tree <folder> <archive> <level>\n");
        return 2;
    }
    QString folder = QFileInfo(args[1]).absoluteFilePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QStringList files;
    // Hidden is needed for dot files, which the iterator would otherwise skip.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    BenchHost host;
    TCompressSettings s;
    s.CompressLevel = args[3].toInt();
    s.SourceFolders = {folder};
    TZipCompressor zip(host, s);
    return zip.CompressList(files, QFileInfo(args[2]).absoluteFilePath()) ? 0 : 1;
}
