// Placeholder implementation: every entry point links and reports "nothing found".
#include "recovery/engine/undelete.h"

#include <cstdlib>

extern "C" {
// Buffers passed here must come from the malloc family; null is accepted.
void EngineFree(void *buffer) { std::free(buffer); }
int32_t JobWait(HENGINEJOB, int32_t) { return -1; }
void JobClose(HENGINEJOB) {}
// Frees the pixels before the struct that holds their pointer, so both must be separate
// malloc-family blocks. Null is ignored.
void BitmapFree(TEngineBitmap *bitmap)
{
    if (bitmap) {
        std::free(bitmap->Pixels);
        std::free(bitmap);
    }
}
void Library_Initialize(const wchar_t *) {}
// The event sink is never called, and the null handle means there is no job to wait for.
HENGINEJOB DrivesRescan(TEngineEventSink, void *) { return nullptr; }
// Zero agrees with DriveGetInformation, which has no record for any index.
int32_t DriveGetCount(void) { return 0; }
const TDriveRecord *DriveGetInformation(int32_t) { return nullptr; }
int32_t DriveInitialize(TScanParams *) { return -1; }
const TFoundFileRecord *FileGetNext(void) { return nullptr; }
const TFoundFileRecord *FileGetInfo(int64_t) { return nullptr; }
// A string literal, which the caller must not free; it is returned even for a null record.
const wchar_t *FileGetPath(const TFoundFileRecord *) { return L"/"; }
HENGINEJOB DriveSearchSignatures(void) { return nullptr; }
TEngineBitmap *FileGetThumbnail(const TFoundFileRecord *) { return nullptr; }
int32_t FileOpenViewer(const TFoundFileRecord *, int32_t) { return 0; }
HENGINEJOB FileRecovery(const wchar_t *, TEngineEventSink, void *, const TFoundFileRecord *) { return nullptr; }
const char *GetLastErrorString(void) { return "not implemented yet"; }
int32_t DriveAddImage(const wchar_t *) { return 0; }
void DriveClearImages(void) {}
void DriveListDevices(int32_t) {}
void Library_Finalize(void) {}
}
