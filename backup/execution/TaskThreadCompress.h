#pragma once
// Compressors used by a task run: the built-in ZIP compressor and external archivers share
// this interface. CreateCompressor picks the right one for the task's CompressType.

#include "backup/execution/TaskCustomLauncher.h"

#include <QString>
#include <QStringList>

#include <memory>

// The task's settings a compressor reads, copied when it is created.
struct TCompressSettings
{
    QString CompressType = QStringLiteral("BUILTIN");
    int CompressLevel = 7;
    QString CompressPassword;
    bool KeepStructureFromRoot = false;
    // EmptyFoldersIncluded of the task's filter list: folder entries ("dir/") are archived.
    bool EmptyFoldersIncluded = false;
    bool BackupOverwriteNeverDestination = false;
    // SourceFolderPath(i) of every source folder, in task order, each with a trailing "/".
    QStringList SourceFolders;
};

class TCustomCompressor : public TCustomExternalLauncher
{
public:
    using TCustomExternalLauncher::TCustomExternalLauncher;

    // One archive holding only sourceFile (stored by its bare name).
    virtual bool CompressFile(const QString &sourceFile, const QString &archive) = 0;
    // One archive of every entry of list: files, and folders ending with "/". Errors are
    // logged; false means no usable archive was made.
    virtual bool CompressList(const QStringList &list, const QString &archive) = 0;
    // Extension (without dot) of the archives this compressor makes.
    virtual QString ArchiveExtension() const = 0;
    // Why this compressor cannot make any archive at all (its library cannot be loaded), as a
    // log line; empty when it can. A run asks before it copies anything.
    virtual QString UnavailableReason() const { return {}; }
};

// "BUILTIN" gives the ZIP compressor; any other name an external archiver from the global
// definition list (a name without definition falls back to the built-in "ZIP" row).
std::unique_ptr<TCustomCompressor> CreateCompressor(TLauncherHost &host, const TCompressSettings &settings);

// Lets task records name stored archives and encrypted files by the definitions' extensions
// (TTask::ArchiverExtension). Done automatically when this library's runner is linked; safe to
// call again.
void InstallArchiverExtensions();
