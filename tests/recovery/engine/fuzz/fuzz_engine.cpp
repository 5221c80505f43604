// Fuzz target: the bytes are a disk image. (Built with FUZZ_FORMATS_ONLY, only the parsers run:
// many more inputs per second.) Opens it through the public interface (drives,
// file-system walk, paths, recovery of the first records, cluster search over all formats) and
// runs every format parser at every sector of it.
#include "recovery/engine/Formats.h"
#include "recovery/engine/undelete.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void sink(void *, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WM_ENGINE_LOG)
        EngineFree(reinterpret_cast<void *>(wparam));
    else if (message == WM_ENGINE_FILE_FOUND || message == WM_ENGINE_READ_ERROR)
        EngineFree(reinterpret_cast<void *>(lparam));
}

void finish(HENGINEJOB job)
{
    if (job) {
        JobWait(job, -1);
        JobClose(job);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Parsers straight on the bytes: every sector start, every format.
    engine::MemorySource mem(data, int64_t(size));
    for (size_t off = 0; off < size; off += 512) {
        engine::FormatHit hit;
        const size_t head = std::min<size_t>(engine::kHeadBytes, size - off);
        if (engine::mayStartFile(data + off, head))
            engine::identifyAt(mem, int64_t(off), data + off, head, nullptr, hit);
    }

#ifdef FUZZ_FORMATS_ONLY
    return 0;
#endif
    static const std::string path = "/tmp/fuzz-engine-" + std::to_string(getpid()) + ".img";
    static const std::wstring wpath(path.begin(), path.end());
    static const std::wstring out = L"/tmp/fuzz-engine-out-" + std::to_wstring(getpid());
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    Library_Initialize(nullptr);
    DriveListDevices(0);
    DriveClearImages();
    DriveAddImage(wpath.c_str());
    finish(DrivesRescan(sink, nullptr));
    static TScanParams params;
    for (int d = 0; d < DriveGetCount() && d < 4; ++d) {
        std::memset(&params, 0, sizeof params);
        params.RunFlag = 1;
        params.DriveIndex = d;
        params.Sink = sink;
        params.ThreadCount = 1;
        params.ReadBufferBytes = 64 * 1024;
        params.FreeOnly = d & 1;
        std::memset(params.Selection, 1, sizeof params.Selection);
        if (DriveInitialize(&params) < 0)
            continue;
        int n = 0;
        while (const TFoundFileRecord *r = FileGetNext()) {
            FileGetPath(r);
            if (n++ < 8 && !(r->Flags & FOUND_FLAG_FOLDER))
                finish(FileRecovery(out.c_str(), sink, nullptr, r));
        }
        finish(DriveSearchSignatures());
    }
    Library_Finalize();
    return 0;
}
