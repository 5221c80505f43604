// The cluster search: reads the drive in chunks on several threads, checks every sector start
// for a known header, validates candidates by their structure and reports hits in drive order.
#include "recovery/engine/DriveBytes.h"
#include "recovery/engine/Engine.h"
#include "recovery/engine/Formats.h"
#include "recovery/engine/FreeRunSource.h"
#include "recovery/engine/Job.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace engine {
namespace {

constexpr int64_t kSector = 512;

struct Shared
{
    std::mutex mutex;
    std::map<int64_t, FormatHit> pending; // validated, not yet reported
    std::vector<char> chunkDone;
    int64_t frontierChunk = 0; // chunks before it are complete
    int64_t reportedEnd = 0;   // end of the last reported hit
    int64_t hits = 0;
    std::chrono::steady_clock::time_point lastProgress{};
};

} // namespace

void searchSignatures(Catalog &catalog, TScanParams &params, TEngineJob &job)
{
    Source &src = catalog.source();
    const TEngineEventSink sink = params.Sink;
    void *const ctx = params.SinkContext;
    const bool freeOnly = params.FreeOnly != 0;
    const int retries = std::clamp(params.RetryCount, 0, 100);
    const int pause = std::clamp(params.RetryPauseMs, 0, 60000);
    int64_t chunkBytes = params.ReadBufferBytes > 0 ? params.ReadBufferBytes : (4 << 20);
    chunkBytes = std::clamp<int64_t>(chunkBytes, 64 << 10, 64 << 20) / kSector * kSector;
    const int threads = std::clamp(params.ThreadCount, 1, 16);
    uint8_t selection[sizeof params.Selection];
    std::memcpy(selection, params.Selection, sizeof selection);

    catalog.buildAllocationMap();
    const int64_t size = src.size();
    const int64_t cluster = std::max<int64_t>(kSector, catalog.clusterBytes());
    __atomic_store_n(&params.TotalClusters, (size + cluster - 1) / cluster, __ATOMIC_RELAXED);
    __atomic_store_n(&params.FreeClusters, catalog.freeBytes() / cluster, __ATOMIC_RELAXED);
    __atomic_store_n(&params.CurrentCluster, int64_t(0), __ATOMIC_RELAXED);
    sendLog(sink, ctx, freeOnly ? L"Searching free clusters." : L"Searching all clusters.");

    const int64_t chunks = (size + chunkBytes - 1) / chunkBytes;
    Shared shared;
    shared.chunkDone.assign(size_t(chunks), 0);
    std::atomic<int64_t> nextChunk{0};
    auto running = [&] {
        return __atomic_load_n(&params.RunFlag, __ATOMIC_RELAXED) != 0 && !job.stopRequested();
    };

    // Reports, in drive order, the hits of every chunk below the completed frontier. Hits inside
    // an already reported file are parts of it (embedded pictures, stored archive members).
    auto flush = [&](bool final) {
        std::lock_guard lock(shared.mutex);
        while (shared.frontierChunk < chunks && shared.chunkDone[size_t(shared.frontierChunk)])
            ++shared.frontierChunk;
        const int64_t frontier = final ? INT64_MAX : shared.frontierChunk * chunkBytes;
        while (!shared.pending.empty() && shared.pending.begin()->first < frontier) {
            const auto [pos, hit] = *shared.pending.begin();
            shared.pending.erase(shared.pending.begin());
            if (pos < shared.reportedEnd)
                continue;
            TFoundFileRecord rec{};
            rec.Size = hit.size;
            rec.SignatureId = hit.signature;
            rec.Cluster = pos / cluster;
            rec.Ordinal = shared.hits++;
            rec.Offset = pos;
            rec.Flags = catalog.allocated(pos) ? 0 : FOUND_FLAG_DELETED;
            shared.reportedEnd = hit.size > 0 ? std::max(hit.driveEnd, pos + kSector) : pos + kSector;
            sendFound(sink, ctx, rec);
        }
        const int64_t current = std::min(size, shared.frontierChunk * chunkBytes);
        __atomic_store_n(&params.CurrentCluster, (current + cluster - 1) / cluster, __ATOMIC_RELAXED);
        const auto now = std::chrono::steady_clock::now();
        if (final || now - shared.lastProgress > std::chrono::milliseconds(100)) {
            shared.lastProgress = now;
            if (sink)
                sink(ctx, WM_ENGINE_SECTOR_PROGRESS, 0, 0);
        }
    };

    auto worker = [&] {
        DriveBytes bytes(src);
        std::vector<uint8_t> buf(size_t(chunkBytes + kSector));
        for (;;) {
            const int64_t c = nextChunk.fetch_add(1);
            if (c >= chunks || !running())
                return;
            const int64_t start = c * chunkBytes;
            const int64_t len = std::min(chunkBytes, size - start);
            bool anyFree = !freeOnly;
            for (int64_t p = start; p < start + len && !anyFree; p += cluster)
                anyFree = !catalog.allocated(p);
            int64_t got = 0;
            if (anyFree) {
                // A failing read is narrowed down to its failing sectors, which read as zeros: the
                // rest of the chunk is still searched.
                got = src.readRetrying(start, buf.data(), len, retries, pause,
                                       [&](int error, int tries, int64_t position) {
                                           sendReadError(sink, ctx, error, tries, position);
                                       });
            }
            // The byte before a start tells a text file's first sector from its later ones. A
            // cluster that a live file holds is a boundary: what follows it starts afresh.
            auto byteBefore = [&](int64_t pos, int64_t off) -> int {
                if (pos == 0
                    || (catalog.hasAllocationMap() && catalog.allocated(pos - 1) != catalog.allocated(pos)))
                    return -1;
                if (off > 0)
                    return buf[size_t(off - 1)];
                uint8_t b;
                return src.readAt(pos - 1, &b, 1) == 1 ? b : -1;
            };
            std::vector<std::pair<int64_t, FormatHit>> found;
            for (int64_t off = 0; off + 4 <= got; off += kSector) {
                if ((off & 0xFFFF) == 0 && !running())
                    break;
                const int64_t pos = start + off;
                if (freeOnly && catalog.allocated(pos))
                    continue;
                const uint8_t *head = buf.data() + off;
                size_t headLen = size_t(std::min<int64_t>(int64_t(kHeadBytes), got - off));
                if (!mayStartFile(head, headLen))
                    continue;
                uint8_t full[kHeadBytes];
                if (headLen < kHeadBytes) { // header across the chunk end
                    const int64_t n = src.readAt(pos, full, int64_t(kHeadBytes));
                    if (n <= 0)
                        continue;
                    head = full;
                }
                FormatHit hit;
                const int before = byteBefore(pos, off);
                // A file that starts in free space is parsed along the free clusters only, as
                // recovery will read it (see FreeRunSource).
                if (catalog.hasAllocationMap() && !catalog.allocated(pos)) {
                    FreeRunSource along(catalog, pos);
                    if (headLen < kHeadBytes || catalog.allocated(pos + kHeadBytes - 1)) {
                        const int64_t n = along.read(0, full, int64_t(kHeadBytes));
                        if (n <= 0)
                            continue;
                        head = full;
                        headLen = size_t(n);
                    }
                    if (identifyAt(along, 0, head, headLen, selection, hit, before)) {
                        hit.driveEnd = hit.size > 0 ? along.endOnDrive(hit.size) : pos + kSector;
                        found.emplace_back(pos, hit);
                    }
                    continue;
                }
                if (identifyAt(bytes, pos, head, headLen < kHeadBytes ? kHeadBytes : headLen, selection, hit,
                               before)) {
                    hit.driveEnd = pos + std::max<int64_t>(hit.size, kSector);
                    found.emplace_back(pos, hit);
                }
            }
            {
                std::lock_guard lock(shared.mutex);
                for (const auto &f : found)
                    shared.pending.insert(f);
                shared.chunkDone[size_t(c)] = 1;
            }
            flush(false);
        }
    };

    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (auto &t : pool)
        t.join();
    if (running()) {
        flush(true);
    } else {
        // Stopped: report what lies before the point reached, nothing after it.
        flush(false);
        sendLog(sink, ctx, L"Cluster search stopped.");
        if (sink)
            sink(ctx, WM_ENGINE_SECTOR_PROGRESS, 0, 0);
    }
}

} // namespace engine
