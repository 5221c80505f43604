#pragma once
// Shared state behind the C interface, and the helpers its jobs use.

#include "recovery/engine/Catalog.h"
#include "recovery/engine/Drives.h"
#include "recovery/engine/undelete.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

struct EngineState
{
    std::mutex mutex; // guards everything below
    std::wstring registryKey;
    std::vector<std::string> images;
    bool listDevices = true;
    std::vector<Drive> drives;
    std::shared_ptr<Catalog> catalog; // the initialized drive
    TScanParams *params = nullptr;
    size_t next = 0;
    std::string lastError;
};

EngineState &state();
void setLastError(const std::string &text);

// Event delivery; pointer payloads are malloc'ed copies the receiver frees with EngineFree.
void sendLog(TEngineEventSink sink, void *context, const std::wstring &text);
void sendReadError(TEngineEventSink sink, void *context, int error, int retries, int64_t position);
void sendFound(TEngineEventSink sink, void *context, const TFoundFileRecord &record);

// Writes the content of a record (file-system record or cluster hit) through sink. A cluster hit
// that begins in free space is read along the free clusters (as the search parsed it). With a
// policy, failing reads are retried and unreadable sectors passed on as zeros (counted there).
bool readRecord(Catalog &catalog, const TFoundFileRecord &record, const Catalog::ContentSink &sink,
                const volatile int32_t *runFlag, std::string *error, int64_t limit = -1,
                ReadPolicy *policy = nullptr);

// The cluster search job body.
void searchSignatures(Catalog &catalog, TScanParams &params, TEngineJob &job);

// Test seam: reads of the initialized drive touching [from, to) fail as on a damaged medium.
void simulateReadErrors(int64_t from, int64_t to);

// A decoded, scaled picture, or null.
TEngineBitmap *makeThumbnail(const std::vector<uint8_t> &data, const std::string &format, int maxSide);

} // namespace engine
