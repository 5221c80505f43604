// Scans a disk image through the engine's C interface and prints what it finds and how long it
// took: engine_scan IMAGE [--all] [--threads N] [--list] [--recover DIR]
#include "recovery/engine/undelete.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Guards g_hits while the sink is being called. The main thread reads and clears the list without
// it, which relies on doing so only when no signature job is running.
std::mutex g_mutex;
std::vector<TFoundFileRecord> g_hits;
// Not reset between drives, so the printed figure is the running total for the whole program run.
std::atomic<int> g_readErrors{0};

// The sink owns the payload it receives and must release it with EngineFree, or each message would
// leak. The pointer arrives in lparam for hits and read errors but in wparam for log messages. A
// hit is copied into the list before its record is freed.
void sink(void *, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WM_ENGINE_FILE_FOUND) {
        std::lock_guard lock(g_mutex);
        g_hits.push_back(*reinterpret_cast<TFoundFileRecord *>(lparam));
        EngineFree(reinterpret_cast<void *>(lparam));
    } else if (message == WM_ENGINE_READ_ERROR) {
        ++g_readErrors;
        EngineFree(reinterpret_cast<void *>(lparam));
    } else if (message == WM_ENGINE_LOG) {
        EngineFree(reinterpret_cast<void *>(wparam));
    }
}

// The steady clock keeps the measured time unaffected by changes to the system time.
double since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE [--all] [--threads N] [--list] [--recover DIR]\n", argv[0]);
        return 2;
    }
    bool all = false, list = false;
    int threads = 2;
    std::string recoverDir;
    // An option that needs a value is accepted only if another argument follows, and i then steps
    // over that value. Unknown options and a missing value are ignored silently.
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--all"))
            all = true;
        else if (!std::strcmp(argv[i], "--list"))
            list = true;
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--recover") && i + 1 < argc)
            recoverDir = argv[++i];
    }
    Library_Initialize(L"bench");
    DriveListDevices(0);
    std::wstring image(argv[1], argv[1] + std::strlen(argv[1]));
    if (!DriveAddImage(image.c_str())) {
        std::fprintf(stderr, "%s\n", GetLastErrorString());
        return 1;
    }
    // The rescan runs as a job, so it is waited for before the loop below asks for the drive
    // count.
    HENGINEJOB job = DrivesRescan(nullptr, nullptr);
    JobWait(job, -1);
    JobClose(job);
    static TScanParams params{};
    params.RunFlag = 1;
    params.ThreadCount = threads;
    // 4 << 20 is 4194304 bytes, or 4 MiB.
    params.ReadBufferBytes = 4 << 20;
    params.Sink = sink;
    params.FreeOnly = all ? 0 : 1;
    std::memset(params.Selection, 1, sizeof params.Selection);
    for (int d = 0; d < DriveGetCount(); ++d) {
        const TDriveRecord *drive = DriveGetInformation(d);
        params.DriveIndex = d;
        auto t0 = std::chrono::steady_clock::now();
        // Must come before DriveSearchSignatures, which takes no arguments: the drive, sink and
        // scan options are handed over only here.
        const int n = DriveInitialize(&params);
        const double walk = since(t0);
        int deleted = 0;
        std::vector<TFoundFileRecord> records;
        // Drains the engine's list until it returns null. The records are copied because listing
        // and recovery use them after the iteration and the signature search have finished.
        while (const TFoundFileRecord *r = FileGetNext()) {
            records.push_back(*r);
            if ((r->Flags & FOUND_FLAG_DELETED) && !(r->Flags & FOUND_FLAG_FOLDER))
                ++deleted;
        }
        std::printf("drive %d %s fs=%s size=%lld free=%lld records=%d deleted-files=%d walk=%.3fs %s\n", d,
                    drive->Path, drive->FileSystem, static_cast<long long>(drive->TotalSize),
                    static_cast<long long>(drive->FreeSize), n, deleted, walk, GetLastErrorString());
        if (list)
            for (const auto &r : records)
                std::printf("  fs %c%c %10lld @%lld %ls\n", r.Flags & 1 ? 'D' : '-', r.Flags & 2 ? 'd' : '-',
                            static_cast<long long>(r.Size), static_cast<long long>(r.Offset),
                            FileGetPath(&r));
        // Hits belong to one drive, so the list is emptied before the next signature job begins to
        // fill it.
        g_hits.clear();
        t0 = std::chrono::steady_clock::now();
        job = DriveSearchSignatures();
        JobWait(job, -1);
        JobClose(job);
        const double carve = since(t0);
        // The rate divides the full drive size by the elapsed time, with or without --all: 1024
        // MiB in 4 s prints 256. Compare only runs made in the same mode.
        std::printf("  carve: %zu hits in %.3fs (%.0f MiB/s), read errors %d\n", g_hits.size(), carve,
                    double(drive->TotalSize) / (1 << 20) / carve, g_readErrors.load());
        if (list)
            for (const auto &h : g_hits)
                std::printf("  hit sig=%u @%lld size=%lld\n", h.SignatureId, static_cast<long long>(h.Offset),
                            static_cast<long long>(h.Size));
        if (!recoverDir.empty()) {
            // Creates one level only, so the parent of the given folder must exist. The result is
            // ignored, which lets an existing folder be reused.
            mkdir(recoverDir.c_str(), 0755);
            auto write = [&](const TFoundFileRecord &r, const std::string &path) {
                // Creates each parent folder in turn, starting after recoverDir and its slash. For
                // "out/d0/carved/512.3" it makes "out/d0" and then "out/d0/carved"; the last part
                // is left to the recovery call.
                for (size_t i = recoverDir.size() + 1; i < path.size(); ++i)
                    if (path[i] == '/')
                        mkdir(path.substr(0, i).c_str(), 0755);
                std::wstring w(path.begin(), path.end());
                // Each recovery is finished and closed before the next starts, so the record
                // passed by address stays alive for the whole job.
                HENGINEJOB j = FileRecovery(w.c_str(), nullptr, nullptr, &r);
                JobWait(j, -1);
                JobClose(j);
            };
            const std::string prefix = recoverDir + "/d" + std::to_string(d);
            for (const auto &r : records) {
                // Empty deleted files are recovered too, whereas signature hits below need a size
                // above zero.
                if ((r.Flags & FOUND_FLAG_DELETED) && !(r.Flags & FOUND_FLAG_FOLDER) && r.Size >= 0) {
                    std::wstring p = FileGetPath(&r);
                    std::string utf8;
                    // Characters outside ASCII become "_", so the later widening of the path byte
                    // by byte keeps this part intact.
                    for (wchar_t c : p)
                        utf8 += c < 0x80 ? char(c) : '_';
                    write(r, prefix + "/fs" + utf8);
                }
            }
            for (const auto &h : g_hits)
                if (h.Size > 0)
                    write(h, prefix + "/carved/" + std::to_string(h.Offset) + "."
                                 + std::to_string(h.SignatureId));
        }
    }
    // Runs after the last job has been waited for and closed.
    Library_Finalize();
    return 0;
}
