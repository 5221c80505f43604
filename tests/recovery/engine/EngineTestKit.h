/*
 * Gives the engine tests a path from a generated disk image to recovered bytes they can compare.
 * An image is built, made the engine's drive list and scanned with parameters that send the
 * engine's messages to an event collector; a found record can then be written out and read back.
 * Engine work runs as jobs, and a helper waits for each one and closes it before results are used.
 * Small byte and tool helpers serve tests that make their own input.
 */
#pragma once
// Shared helpers of the engine tests: building disk images, collecting engine events, running jobs.

#include "recovery/engine/undelete.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QtEndian>
#include <mutex>
#include <vector>

namespace kit {

// The engine holds only a raw pointer to this object, so it must outlive any job that reports to
// it. Read the fields once the job has finished, or under the mutex.
struct Events
{
    std::mutex mutex;
    std::vector<TFoundFileRecord> found;
    std::vector<TReadErrorInfo> readErrors;
    std::vector<int> progress;
    std::vector<int> examined;
    int sectorProgress = 0;
    QStringList log;
    TScanParams *stopOnProgress = nullptr; // stores 0 in the run flag at the first progress event

    // The payload of a found file, read error or log message belongs to this function: it copies
    // the content, then releases it with EngineFree. Found files and read errors arrive in lparam,
    // log text in wparam.
    static void sink(void *context, uint32_t message, uintptr_t wparam, intptr_t lparam)
    {
        auto *self = static_cast<Events *>(context);
        std::lock_guard lock(self->mutex);
        switch (message) {
        case WM_ENGINE_FILE_FOUND:
            self->found.push_back(*reinterpret_cast<TFoundFileRecord *>(lparam));
            EngineFree(reinterpret_cast<void *>(lparam));
            break;
        case WM_ENGINE_READ_ERROR:
            self->readErrors.push_back(*reinterpret_cast<TReadErrorInfo *>(lparam));
            EngineFree(reinterpret_cast<void *>(lparam));
            break;
        case WM_ENGINE_LOG:
            if (wparam)
                self->log << QString::fromWCharArray(reinterpret_cast<const wchar_t *>(wparam));
            EngineFree(reinterpret_cast<void *>(wparam));
            break;
        case WM_ENGINE_RECOVERY_PROGRESS: self->progress.push_back(int(lparam)); break;
        case WM_ENGINE_SECTOR_PROGRESS:
            ++self->sectorProgress;
            // The store is atomic because a scan may be using the flag on another thread. Relaxed
            // order is enough, as the flag announces no other data. Later progress events just
            // store 0 again.
            if (self->stopOnProgress)
                __atomic_store_n(&self->stopOnProgress->RunFlag, 0, __ATOMIC_RELAXED);
            break;
        case WM_ENGINE_DRIVE_EXAMINED: self->examined.push_back(int(lparam)); break;
        }
    }
};

inline std::wstring wide(const QString &s) { return s.toStdWString(); }

// Takes over the job handle: it is closed even after a timeout, so the caller must not use it
// again. A null job, meaning none was started, counts as failure.
inline bool finish(HENGINEJOB job, int timeoutMs = 60000)
{
    if (!job)
        return false;
    const bool done = JobWait(job, timeoutMs) == 1;
    JobClose(job);
    return done;
}

// Builds an image with the test folder's make_image.py; returns its manifest entries.
inline QJsonArray makeImage(const QString &work, const QString &fs, int files, int sizeMib, bool interleave,
                            QString *imagePath)
{
    const QString script = QString::fromLocal8Bit(qgetenv("BH_TEST_DATA")) + "/make_image.py";
    const QString helper = QCoreApplication::applicationDirPath() + "/ntfs_image_helper";
    *imagePath = work + "/" + fs + ".img";
    const QString manifest = work + "/" + fs + ".json";
    QStringList args{script,
                     "--fs",
                     fs,
                     "--out",
                     *imagePath,
                     "--manifest",
                     manifest,
                     "--work",
                     work + "/w" + fs,
                     "--files",
                     QString::number(files),
                     "--size-mib",
                     QString::number(sizeMib),
                     "--ntfs-helper",
                     helper};
    if (interleave)
        args << "--interleave";
    QProcess p;
    p.start("/usr/bin/python3", args);
    // An empty array stands for failure here, so callers should check for it before using the
    // image.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << "image builder failed:" << p.readAllStandardError();
        return {};
    }
    QFile f(manifest);
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).array();
}

inline QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds the image as the only drive and rescans; returns the drive count.
inline int useImage(const QString &image)
{
    DriveListDevices(0);
    // Drops the image of an earlier call, which would otherwise stay in the list and shift the
    // drive count.
    DriveClearImages();
    if (!DriveAddImage(wide(image).c_str()))
        return 0;
    // The count is read only after the rescan job has ended.
    finish(DrivesRescan(nullptr, nullptr));
    return DriveGetCount();
}

// The events pointer must not be null, since the sink is always set and uses it without a check.
inline void defaultParams(TScanParams &p, int drive, Events *events)
{
    // Clearing comes first, so fields not set below are zero.
    std::memset(&p, 0, sizeof p);
    p.RunFlag = 1;
    p.DriveIndex = drive;
    p.Sink = &Events::sink;
    p.SinkContext = events;
    p.RetryCount = 1;
    p.ReadBufferBytes = 256 * 1024;
    p.ThreadCount = 2;
    p.FreeOnly = 1;
    std::memset(p.Selection, 1, sizeof p.Selection);
}

// Writes the record through FileRecovery and returns the bytes written.
inline QByteArray recover(const TFoundFileRecord &r, const QString &target, Events *events = nullptr)
{
    // The temporary wide string lives until the whole expression ends, so the path stays valid
    // while finish waits. The marker text tells a failed job from an empty or unreadable target,
    // which gives an empty array.
    if (!finish(FileRecovery(wide(target).c_str(), events ? &Events::sink : nullptr, events, &r)))
        return QByteArray("<job failed>");
    return readFile(target);
}

// Byte writers for hand-built headers.
template <typename T>
QByteArray littleEndian(T v)
{
    // The argument's type sets the length: le16(0x1234) gives the bytes 34 12, le32(0x1234) gives
    // 34 12 00 00, and be16(0x1234) gives 12 34.
    QByteArray b(sizeof(T), '\0');
    qToLittleEndian(v, b.data());
    return b;
}
template <typename T>
QByteArray bigEndian(T v)
{
    QByteArray b(sizeof(T), '\0');
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray le16(quint16 v) { return littleEndian(v); }
inline QByteArray le32(quint32 v) { return littleEndian(v); }
inline QByteArray le64(quint64 v) { return littleEndian(v); }
inline QByteArray be16(quint16 v) { return bigEndian(v); }
inline QByteArray be32(quint32 v) { return bigEndian(v); }

// Runs a tool that writes `output`; its content, or nothing when the tool failed.
inline QByteArray runTool(const QString &program, const QStringList &args, const QString &output)
{
    QProcess p;
    p.start(program, args);
    // The exit is checked before the output is read, so a file left by an earlier run is not taken
    // for the result of a failed one.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return readFile(output);
}

} // namespace kit
