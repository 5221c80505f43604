// The C entry points: argument checks, state hand-over and job creation.
#include "recovery/engine/undelete.h"

#include "recovery/engine/Engine.h"
#include "recovery/engine/Formats.h"
#include "recovery/engine/FreeRunSource.h"
#include "recovery/engine/HeldDescriptors.h"
#include "recovery/engine/Job.h"
#include "recovery/engine/RecoveredFile.h"
#include "recovery/engine/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Exposes the engine through C functions that validate their arguments, take what they need from
// one shared EngineState under its mutex, and run long work as TEngineJob objects handed back as
// handles. A drive list comes from DrivesRescan, DriveInitialize opens one entry as the current
// catalog, and browsing, thumbnails, viewing, searching and recovery then work on that catalog, so
// they need that order. File content for the last three consumers (thumbnail, viewer, recovery)
// passes through readRecord, which pushes chunks into a callback. Jobs report through the event
// sink with heap copies, and failures leave a text for GetLastErrorString.
extern char **environ;

namespace engine {

// The instance is built on first use, which C++ makes thread-safe, and its address never changes.
// Its fields are shared by API callers and job threads, so they are accessed under its mutex.
EngineState &state()
{
    static EngineState s;
    return s;
}

// Takes the state mutex itself, so code already holding that mutex assigns lastError directly, as
// DriveInitialize does.
void setLastError(const std::string &text)
{
    std::lock_guard lock(state().mutex);
    state().lastError = text;
}

// The text is copied to the heap and not freed after the call, so ownership passes to the sink's
// receiver; EngineFree is the matching release for malloc. Without a sink or memory the message is
// dropped.
void sendLog(TEngineEventSink sink, void *context, const std::wstring &text)
{
    if (!sink)
        return;
    auto *buf = static_cast<wchar_t *>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    if (!buf)
        return;
    // The extra element copies the terminating NUL, so the receiver can treat the buffer as a C
    // string.
    std::wmemcpy(buf, text.c_str(), text.size() + 1);
    sink(context, WM_ENGINE_LOG, reinterpret_cast<uintptr_t>(buf), 0);
}

void sendReadError(TEngineEventSink sink, void *context, int error, int retries, int64_t position)
{
    if (!sink)
        return;
    // calloc leaves fields that are not set below at zero. As in sendLog, the receiver takes over
    // the block.
    auto *info = static_cast<TReadErrorInfo *>(std::calloc(1, sizeof(TReadErrorInfo)));
    if (!info)
        return;
    info->ErrorCode = error;
    info->RetryCount = retries;
    info->Position = position;
    sink(context, WM_ENGINE_READ_ERROR, 0, reinterpret_cast<intptr_t>(info));
}

// The record passed in may be a local of the caller, as in the cluster search, so the receiver
// gets its own heap copy that outlives this call.
void sendFound(TEngineEventSink sink, void *context, const TFoundFileRecord &record)
{
    if (!sink)
        return;
    auto *copy = static_cast<TFoundFileRecord *>(std::malloc(sizeof(TFoundFileRecord)));
    if (!copy)
        return;
    *copy = record;
    sink(context, WM_ENGINE_FILE_FOUND, 0, reinterpret_cast<intptr_t>(copy));
}

// Delivers a file's bytes in order to the sink, from the catalog when Id is positive, otherwise
// straight from the drive at Offset. A negative limit means the whole file. With a limit, a
// catalog read reports true even if it fell short, so such callers judge by the bytes received.
bool readRecord(Catalog &catalog, const TFoundFileRecord &record, const Catalog::ContentSink &sink,
                const volatile int32_t *runFlag, std::string *error, int64_t limit, ReadPolicy *policy)
{
    if (record.Id > 0) {
        if (limit < 0)
            return catalog.readContent(record.Id, sink, runFlag, error, policy);
        int64_t seen = 0;
        std::string ignored;
        // Reaching the limit makes the callback return false, which ends the read early just as a
        // refusal would. The outcome and its error text are therefore ignored here.
        catalog.readContent(
            record.Id,
            [&](const uint8_t *d, size_t n) {
                // Cuts the last chunk to fit: with a limit of 100 and 80 bytes seen, a chunk of 50
                // passes on 20.
                const size_t take = size_t(std::min<int64_t>(int64_t(n), limit - seen));
                seen += int64_t(take);
                return sink(d, take) && seen < limit;
            },
            runFlag, &ignored, policy);
        return true;
    }
    if (record.Size < 0 || record.Offset < 0) {
        if (error)
            *error = "The size of the file is not known.";
        return false;
    }
    // Must come before the allocation queries below, which decide how the file is read.
    catalog.buildAllocationMap();
    // A file starting in free space is read along the free clusters only, the way the cluster
    // search measured it; reading straight on would mix in clusters held by live files. Otherwise
    // this stays null and the bytes are read contiguously.
    std::unique_ptr<FreeRunSource> along;
    if (catalog.hasAllocationMap() && !catalog.allocated(record.Offset))
        along = std::make_unique<FreeRunSource>(catalog, record.Offset);
    const int64_t size = limit >= 0 ? std::min(limit, record.Size) : record.Size;
    std::vector<uint8_t> buf(1 << 20);
    for (int64_t off = 0; off < size;) {
        if (runFlag && *runFlag == 0) {
            if (error)
                *error = "Stopped.";
            return false;
        }
        // Pieces are at most 1 MiB: a size of 2,621,440 bytes gives reads of 1,048,576, 1,048,576
        // and 524,288.
        const int64_t want = std::min<int64_t>(int64_t(buf.size()), size - off);
        int64_t n;
        if (along)
            n = policy ? along->readRetrying(off, buf.data(), want, *policy)
                       : along->read(off, buf.data(), want);
        else if (policy) {
            // Gathers the unreadable bytes of this one read, then adds them to the policy's total,
            // which FileRecovery uses to tell a damaged file from a complete one.
            int64_t bad = 0;
            n = catalog.source().readRetrying(record.Offset + off, buf.data(), want, policy->retries,
                                              policy->pauseMs, policy->report, &bad);
            policy->badBytes += bad;
        } else
            n = catalog.source().readAt(record.Offset + off, buf.data(), want);
        if (n <= 0) {
            if (error)
                *error = n < 0 ? "Read failed at drive position " + std::to_string(record.Offset + off) + ": "
                                     + std::strerror(errno)
                               : "The file runs past the end of the drive, or past its free space.";
            return false;
        }
        // A refusal by the sink returns false without touching error, so a message the sink stored
        // there itself survives.
        if (!sink(buf.data(), size_t(n)))
            return false;
        // Advances by what was really read, not by what was asked for, so a short read continues
        // at the right place.
        off += n;
    }
    return true;
}

// Applies to the source of the current catalog only and does nothing when no drive is open.
void simulateReadErrors(int64_t from, int64_t to)
{
    std::lock_guard lock(state().mutex);
    if (state().catalog)
        state().catalog->source().setFailingRange(from, to);
}

} // namespace engine

using namespace engine;

namespace {

bool validJob(HENGINEJOB job) { return job && job->valid(); }

// Hands out a shared reference, so the catalog stays alive for the caller after the lock is
// released, even if another drive is initialized meanwhile.
std::shared_ptr<Catalog> currentCatalog()
{
    std::lock_guard lock(state().mutex);
    return state().catalog;
}

// Makes one path component out of a recovered name: "a/b.txt" becomes "a_b.txt", and an empty
// name, "." or ".." becomes "file". Replacing single bytes is sound in UTF-8, where '/' never
// occurs inside a longer character.
std::string safeFileName(std::wstring name)
{
    std::string s = wideToUtf8(name.c_str());
    for (char &c : s)
        if (c == '/' || c == '\0')
            c = '_';
    if (s.empty() || s == "." || s == "..")
        s = "file";
    return s;
}

} // namespace

extern "C" {

void EngineFree(void *buffer) { std::free(buffer); }

int32_t JobWait(HENGINEJOB job, int32_t timeoutMs)
{
    if (!validJob(job))
        return -1;
    return job->wait(timeoutMs) ? 1 : 0;
}

// Polls with a zero timeout and yields JOB_RESULT_NONE until the job has ended, so the provisional
// failure that a recovery job sets at its start is not seen early.
int32_t JobGetResult(HENGINEJOB job)
{
    if (!validJob(job) || !job->wait(0))
        return JOB_RESULT_NONE;
    return job->result.load();
}

void JobClose(HENGINEJOB job)
{
    if (validJob(job))
        delete job;
}

// Pixels is a separate allocation reached through the struct, so it has to be released first.
void BitmapFree(TEngineBitmap *bitmap)
{
    if (!bitmap)
        return;
    std::free(bitmap->Pixels);
    std::free(bitmap);
}

void Library_Initialize(const wchar_t *registryKey)
{
    std::lock_guard lock(state().mutex);
    // A null key is stored as an empty string, and a longer key is cut to 4096 characters.
    state().registryKey = registryKey ? std::wstring(registryKey).substr(0, 4096) : std::wstring();
    tsk_error_reset();
}

HENGINEJOB DrivesRescan(TEngineEventSink sink, void *context)
{
    // The job works on copies taken now, so images added while it runs appear only after the next
    // rescan.
    std::vector<std::string> images;
    bool devices;
    {
        std::lock_guard lock(state().mutex);
        images = state().images;
        devices = state().listDevices;
    }
    // Listing runs without the mutex, so other calls are not held up by slow drives; the lock is
    // taken only to swap in the finished list.
    return new TEngineJob([=](TEngineJob &) {
        std::vector<Drive> found = listDrives(images, devices, [&](int index) {
            if (sink)
                sink(context, WM_ENGINE_DRIVE_EXAMINED, 0, index);
        });
        std::lock_guard lock(state().mutex);
        state().drives = std::move(found);
    });
}

int32_t DriveGetCount(void)
{
    std::lock_guard lock(state().mutex);
    return int32_t(state().drives.size());
}

// The pointer leads into the shared drive list, so it is valid only until a rescan replaces that
// list or Library_Finalize clears it. An index out of range gives null.
const TDriveRecord *DriveGetInformation(int32_t index)
{
    std::lock_guard lock(state().mutex);
    if (index < 0 || size_t(index) >= state().drives.size())
        return nullptr;
    return &state().drives[size_t(index)].record;
}

// Returns the number of catalog records, or -1 with the last error set. The params pointer is
// kept, not copied, so the caller must keep the structure alive while later searches and
// recoveries use it.
int32_t DriveInitialize(TScanParams *params)
{
    setLastError("");
    if (!params) {
        setLastError("No scan parameters were given.");
        return -1;
    }
    Drive drive;
    {
        std::lock_guard lock(state().mutex);
        state().params = params;
        state().next = 0;
        if (params->DriveIndex < 0 || size_t(params->DriveIndex) >= state().drives.size()) {
            state().lastError = "There is no drive number " + std::to_string(params->DriveIndex) + ".";
            state().catalog.reset();
            return -1;
        }
        // A copy of the entry lets the opening below go on without the lock while a rescan may
        // replace the list.
        drive = state().drives[size_t(params->DriveIndex)];
    }
    auto catalog = std::make_shared<Catalog>(drive);
    std::string error;
    const bool ok = catalog->open(&error);
    std::lock_guard lock(state().mutex);
    // A failed open also drops the previous catalog, so later calls cannot go on working with the
    // drive that was open before.
    state().catalog = ok ? catalog : nullptr;
    state().lastError = error;
    if (!ok)
        return -1;
    // The count is capped to fit the return type: 3,000,000,000 records are reported as
    // 2,147,483,647.
    return int32_t(std::min<size_t>(catalog->count(), INT32_MAX));
}

const TFoundFileRecord *FileGetNext(void)
{
    std::lock_guard lock(state().mutex);
    if (!state().catalog)
        return nullptr;
    // The position is shared by all callers and moves on with each call; DriveInitialize sets it
    // back to 0 to start a new listing.
    return state().catalog->record(state().next++);
}

const TFoundFileRecord *FileGetInfo(int64_t id)
{
    std::lock_guard lock(state().mutex);
    return state().catalog ? state().catalog->findById(id) : nullptr;
}

const wchar_t *FileGetPath(const TFoundFileRecord *record)
{
    // One buffer per thread keeps the returned pointer valid until the same thread calls this
    // again. A null record gives "/", and without a catalog the path is just "/" and the record's
    // name.
    thread_local std::wstring path;
    path = L"/";
    if (record) {
        auto catalog = currentCatalog();
        path = catalog ? catalog->pathOf(*record) : L"/" + std::wstring(record->Name ? record->Name : L"");
    }
    return path.c_str();
}

HENGINEJOB DriveSearchSignatures(void)
{
    std::shared_ptr<Catalog> catalog;
    TScanParams *params;
    {
        std::lock_guard lock(state().mutex);
        catalog = state().catalog;
        params = state().params;
        if (!catalog || !params) {
            state().lastError = "No drive has been initialized.";
            return nullptr;
        }
    }
    // The lambda's shared reference keeps the catalog alive for the whole search, but params is a
    // plain pointer: the caller's structure must outlive the job, which reads its run flag and
    // writes its progress there.
    return new TEngineJob([catalog, params](TEngineJob &job) { searchSignatures(*catalog, *params, job); });
}

TEngineBitmap *FileGetThumbnail(const TFoundFileRecord *record)
{
    auto catalog = currentCatalog();
    if (!record || !catalog)
        return nullptr;
    // Only pictures are decoded: other data handed to the image readers wastes time at best.
    std::string format;
    // Records with Id 0 are recognized by signature; the others are judged by their file name
    // extension.
    if (record->Id == 0) {
        switch (record->SignatureId) {
        case SIG_JPEG: format = "jpeg"; break;
        case SIG_PNG: format = "png"; break;
        case SIG_GIF: format = "gif"; break;
        case SIG_BMP: format = "bmp"; break;
        case SIG_TIFF: format = "tiff"; break;
        case SIG_ICO: format = "ico"; break;
        default: return nullptr;
        }
    } else {
        std::string name = wideToUtf8(record->Name);
        const size_t dot = name.rfind('.');
        // Takes what follows the last dot, lowercased below: "Trip.2.JPG" gives "jpg" and so the
        // format "jpeg". A name without a dot gives an empty extension, which matches nothing.
        std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        static const char *const known[][2] = {
            {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"jpe", "jpeg"},  {"png", "png"}, {"gif", "gif"},
            {"bmp", "bmp"},  {"tif", "tiff"},  {"tiff", "tiff"}, {"ico", "ico"}, {"webp", "webp"}};
        for (const auto &k : known)
            if (ext == k[0])
                format = k[1];
        if (format.empty())
            return nullptr;
    }
    std::vector<uint8_t> data;
    const int64_t limit = 64 << 20;
    std::string error;
    // The result is not checked, since a picture that is only partly readable may still decode;
    // just having no data at all ends the attempt. At most 67,108,864 bytes are held in memory.
    readRecord(
        *catalog, *record,
        [&](const uint8_t *d, size_t n) {
            data.insert(data.end(), d, d + n);
            return true;
        },
        nullptr, &error, limit);
    if (data.empty())
        return nullptr;
    return makeThumbnail(data, format, 96);
}

int32_t FileOpenViewer(const TFoundFileRecord *record, int32_t)
{
    auto catalog = currentCatalog();
    if (!record || !catalog) {
        setLastError("No file to show.");
        return 0;
    }
    const char *base = std::getenv("XDG_RUNTIME_DIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/engine-view-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl names the real folder from here on.
    if (!mkdtemp(tmpl.data())) { // private: created 0700
        setLastError(std::string("Cannot create a temporary folder: ") + std::strerror(errno));
        return 0;
    }
    std::string name;
    // A record without a name gets one from its drive position, so an offset of 1048576 gives
    // "file_1048576." and the signature's extension.
    if (record->Name && record->Name[0])
        name = safeFileName(record->Name);
    else
        name = "file_" + std::to_string(record->Offset) + "." + extensionFor(record->SignatureId);
    const std::string target = tmpl + "/" + name;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        setLastError("Cannot write " + target + ": " + std::strerror(errno));
        return 0;
    }
    std::string error;
    bool writeOk = true;
    readRecord(
        *catalog, *record,
        [&](const uint8_t *d, size_t n) {
            writeOk = ::write(fd, d, n) == ssize_t(n);
            return writeOk;
        },
        nullptr, &error, int64_t(1) << 31);
    ::close(fd);
    // The desktop's opener runs detached; its argument is a plain path, never a shell command.
    pid_t pid = 0;
    char *argv[] = {const_cast<char *>("xdg-open"), const_cast<char *>(target.c_str()), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        setLastError("Cannot start the desktop's viewer (xdg-open).");
        return 0;
    }
    // The child must be waited for or it would stay as a zombie; a detached thread does this so
    // that the caller need not wait for the viewer to end.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return writeOk ? 1 : 0;
}

// Writes one file in a job and reports progress, read errors and messages through the sink.
// Missing arguments give a null handle, while later failures show in the job's result and the last
// error text.
HENGINEJOB FileRecovery(const wchar_t *fileName, TEngineEventSink sink, void *context,
                        const TFoundFileRecord *record)
{
    auto catalog = currentCatalog();
    TScanParams *params;
    {
        std::lock_guard lock(state().mutex);
        params = state().params;
    }
    if (!catalog || !record || !fileName || !fileName[0]) {
        setLastError(!catalog ? "No drive has been initialized." : "No file name or record was given.");
        return nullptr;
    }
    const std::string target = wideToUtf8(fileName);
    // The job may run after the caller has released or changed the record, so it works on a copy.
    // The name pointer in it is cleared inside the job, because the text it points to is not
    // copied with it.
    const TFoundFileRecord copy = *record;
    std::wstring name = copy.Name ? copy.Name : L"";
    if (params)
        params->RunFlag = 1; // a flag left at 0 by a stopped scan must not stop this file
    return new TEngineJob([=](TEngineJob &job) {
        // Failure is the starting value, so each early return below counts as failed without
        // setting it again.
        job.result = JOB_RESULT_FAILED;
        TFoundFileRecord rec = copy;
        rec.Name = nullptr;
        auto fail = [&](const std::string &err) {
            setLastError(err);
            sendLog(sink, context, utf8ToWide(err));
        };
        if (rec.Flags & FOUND_FLAG_NO_CONTENT) {
            fail("Nothing was written for " + target
                 + ": the file system kept neither the size nor the place "
                   "of this deleted file's data; only the cluster search can find its data.");
            return;
        }
        TRecoveredFile out;
        if (!out.Create(target, 0644)) {
            fail("Cannot create " + target + ": " + std::strerror(errno));
            return;
        }
        // At least 1, so the percentage never divides by zero for an empty file or an unknown
        // size.
        const int64_t total = std::max<int64_t>(1, rec.Size);
        int64_t written = 0;
        int lastPercent = -1;
        bool writeOk = true;
        std::string error;
        ReadPolicy policy;
        if (params) {
            policy.retries = std::clamp(params->RetryCount, 0, 100);
            policy.pauseMs = std::clamp(params->RetryPauseMs, 0, 60000);
        }
        policy.report = [&](int err, int tries, int64_t position) {
            sendReadError(sink, context, err, tries, position);
        };
        if (sink)
            sink(context, WM_ENGINE_RECOVERY_PROGRESS, 0, 0);
        const bool complete = readRecord(
            *catalog, rec,
            [&](const uint8_t *d, size_t n) {
                if (job.stopRequested())
                    return false;
                // write may accept only part of the data, so the loop goes on from where it
                // stopped, and an interrupted call is repeated.
                for (size_t done = 0; done < n;) {
                    const ssize_t w = ::write(out.Fd(), d + done, n - done);
                    if (w <= 0) {
                        if (w < 0 && errno == EINTR)
                            continue;
                        error = "Cannot write " + target + ": " + std::strerror(errno);
                        writeOk = false;
                        return false;
                    }
                    done += size_t(w);
                }
                written += int64_t(n);
                // With a total of 3,000,000 bytes, 1,048,576 written gives 34. The cap at 100
                // covers content longer than the recorded size, and the sink is called only when
                // the number changes.
                const int percent = int(std::min<int64_t>(100, written * 100 / total));
                if (percent != lastPercent && sink) {
                    lastPercent = percent;
                    sink(context, WM_ENGINE_RECOVERY_PROGRESS, 0, percent);
                }
                return true;
            },
            params ? &params->RunFlag : nullptr, &error, -1, &policy);
        if (!complete && written == 0) { // nothing of the file could be placed: no empty file is left
            out.Discard();
            fail("Nothing was written for " + target + ": "
                 + (error.empty() ? "no data could be read" : error));
            return;
        }
        bool closed = true;
        // Reached also for a read that broke off after some data, so the part that was recovered
        // is kept while the job still counts as failed.
        if (!out.Publish(target, closed)) {
            error = "Cannot write " + target + ": " + std::strerror(errno);
            writeOk = false;
        }
        if (!complete || !writeOk || !closed) {
            fail("File " + target + " was written incompletely (" + std::to_string(written)
                 + " bytes): " + (error.empty() ? "write failed" : error));
            return;
        }
        if (policy.badBytes > 0) {
            // Rounds up to whole sectors: 1000 bad bytes count as 1 + 1 = 2 sectors, 1024 bytes as
            // exactly 2.
            fail("File " + target + ": "
                 + std::to_string(policy.badBytes / 512 + (policy.badBytes % 512 != 0))
                 + " unreadable sectors (" + std::to_string(policy.badBytes)
                 + " bytes) were written as zeros.");
            job.result = JOB_RESULT_DAMAGED;
        } else {
            job.result = JOB_RESULT_COMPLETE;
        }
        // Brings the display to 100 when the content ended short of the recorded size or there was
        // none to write.
        if (sink && lastPercent != 100)
            sink(context, WM_ENGINE_RECOVERY_PROGRESS, 0, 100);
    });
}

const char *GetLastErrorString(void)
{
    // Each thread reads its own copy, so the returned pointer stays valid until that thread's next
    // call, whatever errors other threads store.
    thread_local std::string copy;
    std::lock_guard lock(state().mutex);
    copy = state().lastError;
    return copy.c_str();
}

// Only registers the image; it shows up as a drive after the next DrivesRescan. The file is opened
// just to test that it is readable and is a regular file or block device.
int32_t DriveAddImage(const wchar_t *imagePath)
{
    const std::string path = wideToUtf8(imagePath);
    struct stat st
    {
    };
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        setLastError("Cannot open the disk image " + path + ": "
                     + (fd < 0 ? std::strerror(errno) : "not a regular file"));
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    ::close(fd);
    // The resolved path lets one image given through a link or a relative path be listed once; if
    // resolving fails, the path is used as given.
    char *real = realpath(path.c_str(), nullptr);
    const std::string canonical = real ? real : path;
    std::free(real);
    std::lock_guard lock(state().mutex);
    auto &images = state().images;
    if (std::find(images.begin(), images.end(), canonical) == images.end())
        images.push_back(canonical);
    return 1;
}

// Drives already listed stay until the next rescan builds the list from the emptied set.
void DriveClearImages(void)
{
    releaseDescriptors();
    std::lock_guard lock(state().mutex);
    state().images.clear();
}

void DriveListDevices(int32_t enable)
{
    std::lock_guard lock(state().mutex);
    state().listDevices = enable != 0;
}

// A running job holds its own reference to the catalog, so the catalog is destroyed only once that
// job lets go. The image list and the device setting are kept.
void Library_Finalize(void)
{
    std::lock_guard lock(state().mutex);
    state().catalog.reset();
    state().drives.clear();
    state().params = nullptr;
    state().next = 0;
}

} // extern "C"
