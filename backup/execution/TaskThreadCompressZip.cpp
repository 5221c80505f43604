#include "backup/execution/TaskThreadCompressZip.h"

#include "backup/execution/ZipLibrary.h"
#include "common/Language.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>

#include <malloc.h>

namespace {

struct ZipState
{
    TLauncherHost *host = nullptr;
    int lastPercent = -1;
};

void OnProgress(zip_t *, double done, void *ud)
{
    auto *state = static_cast<ZipState *>(ud);
    const int percent = int(done * 100.0);
    if (percent != state->lastPercent) {
        state->lastPercent = percent;
        state->host->SetProgressDone(uint64_t(percent));
    }
}

int OnCancel(zip_t *, void *ud) { return static_cast<ZipState *>(ud)->host->Terminated() ? 1 : 0; }

QString ZipErrorText(const TZipLibrary &zip, zip_t *za) { return QString::fromUtf8(zip.Strerror(za)); }

} // namespace

TZipCompressor::TZipCompressor(TLauncherHost &host, const TCompressSettings &settings)
    : TCustomCompressor(host)
    , m_settings(settings)
{
    // libzip sets up a fresh deflate state (a few hundred KiB) for every entry. With the
    // allocator's default padding that memory goes back to the system after each entry and is
    // faulted in again for the next one, which made archives of many small files about 1.7
    // times slower than Info-ZIP. Keeping 8 MiB of headroom on the heap removes that churn.
    static std::once_flag padded;
    std::call_once(padded, [] { mallopt(M_TOP_PAD, 8 << 20); });
}

QString TZipCompressor::ArchiveComment()
{
    return QStringLiteral("Created with Brackenhold https://brackenhold.zelvanto.com/");
}

QString TZipCompressor::RootFolderOf(const QString &path) const
{
    if (m_settings.KeepStructureFromRoot || path.isEmpty())
        return QStringLiteral("/");
    QString probe = path;
    if (!probe.endsWith(u'/'))
        probe += u'/';
    for (const QString &folder : m_settings.SourceFolders) {
        if (!folder.isEmpty() && probe.startsWith(folder))
            return folder;
    }
    return QStringLiteral("/");
}

QString TZipCompressor::UnavailableReason() const
{
    const TZipLibrary &zip = TZipLibrary::Instance();
    return zip.Loaded() ? QString() : QStringLiteral("The ZIP compressor cannot start: %1").arg(zip.Error());
}

bool TZipCompressor::CompressFile(const QString &sourceFile, const QString &archive)
{
    const bool ok = Zip({sourceFile}, archive, false);
    if (!ok)
        Host().Log(lkError, QStringLiteral("Compression failed (%1)!").arg(QFileInfo(archive).fileName()));
    return ok;
}

bool TZipCompressor::CompressList(const QStringList &list, const QString &archive)
{
    return Zip(list, archive, true);
}

bool TZipCompressor::Zip(const QStringList &list, const QString &archive, bool storePaths)
{
    TLauncherHost &host = Host();
    const TZipLibrary &zip = TZipLibrary::Instance();
    if (!zip.Loaded()) {
        host.Log(lkError, UnavailableReason());
        return false;
    }
    auto message = [&host](const QString &first, const QString &second) {
        host.Log(lkWarning, FormatMessage(LangStr(QStringLiteral("Compressor message: \"%s %s\"."),
                                                  QStringLiteral("strBackupFileCompresMessage")),
                                          {first, second}));
    };

    host.SetProgress(LangStr(QStringLiteral("Compressing"), QStringLiteral("strBackupProgressCompressing")),
                     100);
    host.Log(lkFile, QStringLiteral("Creating archive file \"%1\"...").arg(archive));

    int error = 0;
    zip_t *za = zip.Open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) {
        zip_error_t ze;
        zip.ErrorInitWithCode(&ze, error);
        message(archive, QString::fromUtf8(zip.ErrorStrerror(&ze)));
        zip.ErrorFini(&ze);
        return false;
    }
    // Discards everything unless closed successfully below.
    std::unique_ptr<zip_t, void (*)(zip_t *)> guard(za, zip.Discard);

    const QByteArray comment = ArchiveComment().toUtf8();
    zip.SetArchiveComment(za, comment.constData(), zip_uint16_t(comment.size()));

    const int level = qBound(0, m_settings.CompressLevel, 9);
    const QByteArray password = m_settings.CompressPassword.toUtf8();
    const QString fileMessage =
        LangStr(QStringLiteral("Compressing \"%s\"."), QStringLiteral("strBackupFileCompressing"))
        + QStringLiteral(" (%s)");
    int added = 0;
    for (const QString &entry : list) {
        if (host.Terminated())
            return false;
        const bool folder = entry.endsWith(u'/');
        const QString root = storePaths ? RootFolderOf(entry) : QString();
        QString name;
        if (!storePaths)
            name = QFileInfo(entry).fileName();
        else
            name = entry.mid(root.size());
        host.Log(lkFile, FormatMessage(fileMessage, {entry, root}));
        if (name.isEmpty())
            continue; // a source folder itself: nothing to store

        if (folder) {
            const zip_int64_t idx = zip.DirAdd(za, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
            if (idx < 0 && zip.GetError(za)->zip_err != ZIP_ER_EXISTS)
                message(entry, ZipErrorText(zip, za));
            continue;
        }
        // libzip opens sources only when the archive is written, and one unreadable file
        // would then fail the whole archive: check each file now and leave it out.
        QFile probe(entry);
        if (!probe.open(QIODevice::ReadOnly)) {
            message(entry, probe.errorString());
            continue;
        }
        probe.close();
        zip_source_t *src = zip.SourceFile(za, QFile::encodeName(entry).constData(), 0, -1);
        if (!src) {
            message(entry, ZipErrorText(zip, za));
            continue;
        }
        zip_int64_t idx = zip.FileAdd(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0 && zip.GetError(za)->zip_err == ZIP_ER_EXISTS && storePaths) {
            // Two source folders hold the same relative name: keep the second under its full
            // path rather than lose it.
            zip.ErrorClear(za);
            idx = zip.FileAdd(za, entry.mid(1).toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        }
        if (idx < 0) {
            if (zip.GetError(za)->zip_err != ZIP_ER_EXISTS) // listed twice: stored once
                message(entry, ZipErrorText(zip, za));
            zip.SourceFree(src);
            continue;
        }
        const zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip.SetFileCompression(za, zip_uint64_t(idx), method, zip_uint32_t(level)) != 0
            || (!password.isEmpty()
                && zip.FileSetEncryption(za, zip_uint64_t(idx), ZIP_EM_AES_256, password.constData()) != 0)) {
            // An entry that cannot be protected as asked must not be stored in the clear.
            message(entry, ZipErrorText(zip, za));
            return false;
        }
        ++added;
    }

    ZipState state{&host, -1};
    zip.RegisterProgressCallbackWithState(za, 0.01, OnProgress, nullptr, &state);
    zip.RegisterCancelCallbackWithState(za, OnCancel, nullptr, &state);
    if (zip.Close(za) != 0) {
        if (!host.Terminated())
            message(archive, ZipErrorText(zip, za));
        return false; // the guard discards; no archive is left under its name
    }
    guard.release();
    host.Log(lkFile,
             QStringLiteral("Compression done %1: %2 file(s) added/updated.").arg(archive).arg(added));
    return true;
}
