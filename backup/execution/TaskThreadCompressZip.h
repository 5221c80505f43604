#pragma once
// The built-in ZIP compressor (libzip): deflate levels 1 to 9 or stored entries (level 0),
// WinZip AES-256 encryption of every entry when the task has a password, ZIP64 where sizes
// need it. The archive is written to a temporary file and renamed when complete, so a stopped
// or failed run never leaves a half-written archive under the archive's name. libzip is opened
// when the first archive is made (ZipLibrary.h); without it no archive can be made.

#include "backup/execution/TaskThreadCompress.h"

#include <QString>

class TZipCompressor : public TCustomCompressor
{
public:
    TZipCompressor(TLauncherHost &host, const TCompressSettings &settings);

    bool CompressFile(const QString &sourceFile, const QString &archive) override;
    bool CompressList(const QStringList &list, const QString &archive) override;
    QString ArchiveExtension() const override { return QStringLiteral("zip"); }
    // "The ZIP compressor cannot start: libzip.so.4 cannot be loaded: ..." without libzip.
    QString UnavailableReason() const override;

    // "Created with Brackenhold" and the product's web address.
    static QString ArchiveComment();
    // The part of `path` that is not stored: its source folder ("/" with KeepStructureFromRoot,
    // for a file outside every source folder, and for the empty name).
    QString RootFolderOf(const QString &path) const;

private:
    bool Zip(const QStringList &list, const QString &archive, bool storePaths);

    TCompressSettings m_settings;
};
