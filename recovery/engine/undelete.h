/*
 * undelete.h - the recovery engine's public C interface.
 *
 * The engine does all disk work of the recovery program: it lists block devices, partitions and
 * disk image files ("drives"), walks a drive's file system for allocated and deleted records,
 * searches a drive's clusters for file signatures, writes found files out, and makes thumbnails.
 *
 * Calling order
 *   Library_Initialize once; per rescan DrivesRescan (wait for its job), DriveGetCount,
 *   DriveGetInformation; DriveInitialize, then FileGetNext until it returns NULL;
 *   DriveSearchSignatures only after DriveInitialize; everything else on demand.
 *   All functions are called from one thread (the GUI thread) unless stated otherwise.
 *
 * Events
 *   Where a window would receive posted messages, the engine calls an event sink (a function and
 *   its context) instead, from the engine's own worker threads, with the same message codes and
 *   payloads. The sink must be thread-safe and quick: it should queue the event for the GUI thread
 *   and return. Every event of a job is delivered before that job's JobWait reports completion.
 *   Buffers passed with an event are allocated by the engine and belong to the receiver, which
 *   releases them with EngineFree.
 *
 * Jobs
 *   Long operations return a job handle at once. The caller waits with JobWait (in short slices,
 *   handling its events meanwhile) and then releases the handle with JobClose.
 *
 * Strings
 *   Wide strings are NUL-terminated wchar_t (UTF-32 here). Narrow strings are UTF-8.
 *
 * Errors
 *   Functions that fail record a text for GetLastErrorString; a function that succeeds does not
 *   clear it, except DriveInitialize, which clears it on entry.
 */
#ifndef RECOVERY_ENGINE_UNDELETE_H
#define RECOVERY_ENGINE_UNDELETE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Messages (event codes) and their payloads
 * ------------------------------------------------------------------------------------------- */

enum {
    WM_ENGINE_LOG = 0x401,               /* wparam: wide text (EngineFree) or 0; lparam: 0 */
    WM_ENGINE_READ_ERROR = 0x405,        /* lparam: TReadErrorInfo* (EngineFree) */
    WM_ENGINE_FILE_FOUND = 0x40A,        /* lparam: TFoundFileRecord* (EngineFree) */
    WM_ENGINE_RECOVERY_PROGRESS = 0x40B, /* lparam: percent 0..100 of the file being written */
    WM_ENGINE_SECTOR_PROGRESS = 0x40C,   /* no payload; the counters are in TScanParams */
    WM_ENGINE_DRIVE_EXAMINED = 0x414,    /* lparam: index of the drive just examined */
    WM_SHOW_ABOUT = 0x43C                /* never sent by this engine */
};

/* Event sink. Called on engine threads. wparam/lparam carry the payloads listed above; pointers
 * are passed as integers. A pointer payload becomes the receiver's: release it with EngineFree
 * (also when the event is ignored). */
typedef void (*TEngineEventSink)(void *context, uint32_t message, uintptr_t wparam, intptr_t lparam);

/* Payload of WM_ENGINE_READ_ERROR: a read that failed after its retries (or, with RetryCount
 * below the configured count, a read that is being retried). The scan always goes on. */
typedef struct TReadErrorInfo
{
    int32_t Reserved;   /* 0 */
    int32_t ErrorCode;  /* errno of the failed read (EIO, ...) */
    int32_t RetryCount; /* retries made so far for this read */
    int64_t Position;   /* byte position of the read on the drive */
} TReadErrorInfo;

/* Release a buffer handed over by an event, or any buffer the engine documents as the caller's.
 * NULL is allowed. */
void EngineFree(void *buffer);

/* ---------------------------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------------------------- */

/* 100-nanosecond intervals since 1601-01-01 UTC; 0 = not known. */
typedef uint64_t TFileTime;

/* Flags of TFoundFileRecord. */
enum {
    FOUND_FLAG_DELETED = 0x01,
    FOUND_FLAG_FOLDER = 0x02,
    FOUND_FLAG_NO_PROPERTIES = 0x08,    /* virtual or synthetic record: nothing to show */
    FOUND_FLAG_CONTAINS_DELETED = 0x10, /* a folder with deleted entries below it */
    FOUND_FLAG_NO_CONTENT = 0x20        /* a deleted file whose record kept neither size nor
                                           data location (ext clears both): its name is all
                                           there is; its data can only be found by the cluster
                                           search, and FileRecovery writes nothing for it */
};

/* One found file: a file-system record (Id > 0) or a cluster-scan hit (Id == 0). */
typedef struct TFoundFileRecord
{
    int64_t Id;       /* file-system record id, 1-based walk position; 0 = cluster hit */
    int64_t ParentId; /* Id of the parent folder's record; 0 = none / not known */
    uint16_t Flags;   /* FOUND_FLAG_* */
    int64_t Size;     /* bytes; -1 = not known */
    TFileTime Created;
    TFileTime Accessed;
    TFileTime Modified;
    uint16_t SignatureId; /* format signature id (see the signature list below); 0 = none */
    int64_t Cluster;      /* cluster number where the data starts; -1 = none (resident/empty) */
    int64_t Ordinal;      /* engine ordinal: walk position (0-based) or hit number */
    int64_t Offset;       /* byte offset of the first data byte on the drive; -1 = none */
    const wchar_t *Name;  /* file name (no folder), owned by the engine; may be NULL */
} TFoundFileRecord;
/* Lifetime of Name: records from FileGetNext/FileGetInfo and names in WM_ENGINE_FILE_FOUND
 * payloads stay valid until the next DriveInitialize or Library_Finalize. Copy what you keep. */

/* Medium state of TDriveRecord. */
enum { DRIVE_STATE_NOT_READY = 0, DRIVE_STATE_READY = 1 };

/* File-system capability flags (the volume-information bits of the other platform). */
enum {
    FS_CASE_SENSITIVE_SEARCH = 0x00000001,
    FS_CASE_PRESERVED_NAMES = 0x00000002,
    FS_UNICODE_ON_DISK = 0x00000004,
    FS_PERSISTENT_ACLS = 0x00000008,
    FS_FILE_COMPRESSION = 0x00000010,
    FS_VOLUME_QUOTAS = 0x00000020,
    FS_SUPPORTS_SPARSE_FILES = 0x00000040,
    FS_SUPPORTS_REPARSE_POINTS = 0x00000080,
    FS_SUPPORTS_OBJECT_IDS = 0x00010000,
    FS_FILE_ENCRYPTION = 0x00020000,
    FS_NAMED_STREAMS = 0x00040000,
    FS_READ_ONLY_VOLUME = 0x00080000,
    FS_SUPPORTS_HARD_LINKS = 0x00400000,
    FS_SUPPORTS_EXTENDED_ATTRIBUTES = 0x00800000
};

#define ENGINE_PATH_CHARS 4097

/* One drive: a partition, a whole device without partition table, or a disk image (or one
 * partition inside it). There are no drive letters on this platform: Letter is always '?', and the
 * drive is identified by Path (device path or image file) and, inside an image, by Offset. */
typedef struct TDriveRecord
{
    int32_t Index;        /* index in the engine's list; argument of DriveGetInformation */
    int64_t TotalSize;    /* bytes */
    int64_t FreeSize;     /* bytes of unallocated clusters (0 when no file system known) */
    int32_t MediaState;   /* DRIVE_STATE_READY when it could be opened for reading */
    char Letter;          /* always '?' */
    char Label[30];       /* volume label, UTF-8, NUL-padded (truncated to fit) */
    char FileSystem[30];  /* "FAT12", "FAT16", "FAT32", "exFAT", "NTFS", "Ext2", "Ext3",
                             "Ext4", "HFS+", "ISO9660", ... or "RAW" */
    char OemId[8];        /* boot-sector OEM id, NUL-padded, not terminated when 8 long */
    int64_t SerialNumber; /* volume serial / the low 64 bits of the UUID */
    int32_t SectorsPerCluster;
    int32_t BytesPerSector;
    int32_t BytesPerCluster;
    int64_t Offset;           /* byte offset of the volume from the start of the device or
                                 image; 0 for a whole device/image */
    uint32_t FileSystemFlags; /* FS_* */
    /* Additions of this platform. */
    int32_t IsImage;                    /* 1 = the drive is (a partition of) a disk image file */
    int32_t Removable;                  /* 1 = removable block device */
    char Path[ENGINE_PATH_CHARS];       /* device path (/dev/sdb1) or image file, UTF-8 */
    char MountPoint[ENGINE_PATH_CHARS]; /* where it is mounted, "" when it is not */
    char SerialText[40];                /* serial as shown: upper-case hex without dashes */
} TDriveRecord;

/* The scan parameter block. The caller owns it (one instance for the whole run); DriveInitialize
 * keeps its address, and the engine reads it during the cluster scan and during recovery.
 * RunFlag and the three counters are shared between threads: the engine reads and writes them
 * with atomic 32/64-bit accesses; the caller should do likewise (or through volatile). */
typedef struct TScanParams
{
    volatile int32_t RunFlag; /* 1 = run; the caller stores 0 to ask the engine to stop */
    int32_t DriveIndex;       /* TDriveRecord.Index */
    TEngineEventSink Sink;    /* receives WM_ENGINE_LOG, _READ_ERROR, _FILE_FOUND,
                                 _SECTOR_PROGRESS; may be NULL */
    void *SinkContext;
    int32_t RetryCount;              /* retries of a failing read */
    int32_t RetryPauseMs;            /* pause between retries */
    int32_t ReadBufferBytes;         /* bytes per read; 0 = engine default */
    uint8_t Reserved[80];            /* zero */
    int32_t ThreadCount;             /* analysing threads; <= 0 = 1 */
    volatile int64_t TotalClusters;  /* written by the engine */
    volatile int64_t CurrentCluster; /* written by the engine */
    volatile int64_t FreeClusters;   /* written by the engine */
    int32_t FreeOnly;                /* 1 = search free clusters only, 0 = the whole drive */
    uint8_t Selection[1104];         /* 1 = search the format with this signature id */
} TScanParams;

/* ---------------------------------------------------------------------------------------------
 * Jobs
 * ------------------------------------------------------------------------------------------- */

typedef struct TEngineJob *HENGINEJOB;

/* Waits up to timeoutMs (0 = just test, < 0 = forever). Returns 1 when the job has finished and
 * all of its events have been delivered, 0 on timeout, -1 for an invalid handle. */
int32_t JobWait(HENGINEJOB job, int32_t timeoutMs);

/* Outcome of a finished FileRecovery job: JOB_RESULT_COMPLETE, JOB_RESULT_DAMAGED (written to
 * the end, but sectors that stayed unreadable after the retries were written as zeros),
 * JOB_RESULT_FAILED (not written, or not completely: GetLastErrorString and WM_ENGINE_LOG say
 * why). JOB_RESULT_NONE while the job runs and for other jobs. */
enum { JOB_RESULT_NONE = -1, JOB_RESULT_FAILED = 0, JOB_RESULT_COMPLETE = 1, JOB_RESULT_DAMAGED = 2 };
int32_t JobGetResult(HENGINEJOB job);

/* Releases the handle. A job still running is first asked to stop and waited for. NULL is allowed. */
void JobClose(HENGINEJOB job);

/* ---------------------------------------------------------------------------------------------
 * Bitmaps
 * ------------------------------------------------------------------------------------------- */

/* A picture: Width x Height pixels, 32-bit 0xAARRGGBB words (QImage::Format_ARGB32 layout),
 * rows BytesPerLine apart. */
typedef struct TEngineBitmap
{
    int32_t Width;
    int32_t Height;
    int32_t BytesPerLine;
    uint8_t *Pixels;
} TEngineBitmap;

/* Frees a bitmap from FileGetThumbnail. NULL is allowed. */
void BitmapFree(TEngineBitmap *bitmap);

/* The picture decoder behind FileGetThumbnail, installed by the front end (the engine decodes no
 * pictures itself; without a decoder there are no thumbnails). It gets a file's bytes and its
 * format ("jpeg", "png", "gif", "bmp", "tiff", "ico", "webp") and returns a bitmap of at most
 * maxSide pixels a side, the struct and its Pixels from malloc, or NULL. */
typedef TEngineBitmap *(*TThumbnailDecoder)(const uint8_t *data, size_t size, const char *format,
                                            int32_t maxSide);
void Library_SetThumbnailDecoder(TThumbnailDecoder decoder);

/* ---------------------------------------------------------------------------------------------
 * The 13 functions
 * ------------------------------------------------------------------------------------------- */

/* Once, before anything else. registryKey names the product's settings branch (copied, at most
 * 4096 characters); may be NULL. Safe to call again (the key is replaced). */
void Library_Initialize(const wchar_t *registryKey);

/* Lists the block devices and partitions (one the user cannot read has MediaState
 * DRIVE_STATE_NOT_READY) and the drives added with DriveAddImage and DriveAddDescriptor, on a
 * worker thread; sends WM_ENGINE_DRIVE_EXAMINED per drive to sink. The previous list stays valid
 * for DriveGetCount/DriveGetInformation until the job has finished. Returns NULL on failure. */
HENGINEJOB DrivesRescan(TEngineEventSink sink, void *context);

/* Number of drives found by the last completed rescan. */
int32_t DriveGetCount(void);

/* The drive with that index, or NULL when out of range. The record is the engine's, valid until
 * the next DrivesRescan completes: copy it. */
const TDriveRecord *DriveGetInformation(int32_t index);

/* Opens the drive params->DriveIndex and walks every file-system record (allocated and deleted,
 * orphans included). Returns the record count; 0 when the drive has no file system the engine
 * reads (GetLastErrorString then says so; a cluster search is still possible); < 0 on failure.
 * Keeps the params address for DriveSearchSignatures and FileRecovery. */
int32_t DriveInitialize(TScanParams *params);

/* The next record of the walk, or NULL at the end. Engine-owned, valid until the next call: copy it. */
const TFoundFileRecord *FileGetNext(void);

/* The record with that Id, or NULL. Engine-owned, valid until the next call: copy it. */
const TFoundFileRecord *FileGetInfo(int64_t id);

/* Full path of a record on its drive, "/"-separated and starting with "/", through deleted
 * parents too; for a cluster hit just "/" + its name (or "/"). Engine-owned, valid until the
 * next call on this thread. Never NULL. */
const wchar_t *FileGetPath(const TFoundFileRecord *record);

/* Searches the clusters of the initialized drive (free only or the whole drive, as the params
 * say) for the selected signatures on ThreadCount threads. Each validated hit is sent as
 * WM_ENGINE_FILE_FOUND, progress as WM_ENGINE_SECTOR_PROGRESS, failing reads as
 * WM_ENGINE_READ_ERROR (the scan goes on), notes as WM_ENGINE_LOG, all to params->Sink.
 * Storing 0 in RunFlag stops it promptly. NULL when no drive is initialized. */
HENGINEJOB DriveSearchSignatures(void);

/* A thumbnail of at most 96 x 96 pixels (aspect kept) for a picture, or NULL when the record is
 * no picture or cannot be decoded. The caller frees it with BitmapFree. */
TEngineBitmap *FileGetThumbnail(const TFoundFileRecord *record);

/* Writes the file to a private temporary folder under its own name and opens it with the
 * desktop's default application. mode is 1. Returns 1 on success, 0 on failure. */
int32_t FileOpenViewer(const TFoundFileRecord *record, int32_t mode);

/* Writes the record's content to fileName (a new file or one to replace), on a worker thread:
 * file-system records as far as their content can be read or reconstructed, cluster hits as
 * Size bytes from Offset (Size < 0: nothing is written and the job fails). Sends
 * WM_ENGINE_RECOVERY_PROGRESS 0..100 to sink. Stops when the params' RunFlag becomes 0 while the
 * file is written; the engine sets RunFlag to 1 when it starts, so a flag left at 0 by an earlier
 * stopped scan does not stop it. Failing reads are retried as the params' RetryCount and
 * RetryPauseMs say; sectors that stay unreadable are written as zeros, each run of them reported
 * as WM_ENGINE_READ_ERROR, and the job ends JOB_RESULT_DAMAGED. A cluster hit that began in free
 * space is read along the free clusters only, skipping clusters that live files hold (as the
 * search parsed it). A record with FOUND_FLAG_NO_CONTENT writes nothing and fails. A file that
 * cannot be read completely is written as far as it goes; the failure is reported by
 * WM_ENGINE_LOG, GetLastErrorString and JobGetResult. The record is copied
 * before the call returns. NULL on immediate failure (no drive, bad arguments). */
HENGINEJOB FileRecovery(const wchar_t *fileName, TEngineEventSink sink, void *context,
                        const TFoundFileRecord *record);

/* Text of the last failure ("" when none). Engine-owned, valid until the next call on this thread. */
const char *GetLastErrorString(void);

/* ---------------------------------------------------------------------------------------------
 * Additions of this platform
 * ------------------------------------------------------------------------------------------- */

/* Adds a disk image file (raw/dd) as a drive for the following rescans; an image with a partition
 * table gives one drive per partition. Returns 1 on success (also when already added), 0 when the
 * file cannot be opened for reading (GetLastErrorString says why). */
int32_t DriveAddImage(const wchar_t *imagePath);

/* Adds a drive read through an open descriptor (a read-only descriptor of a device that a
 * privileged broker opened for the user, or of an image file), for the following rescans. The
 * engine keeps a duplicate of fd and never reopens the drive by name, so the caller's rights on
 * the name do not matter; the caller may close fd at once. name is how the drive is known (its
 * Path, e.g. "/dev/sdb1"); a device listed under that name is then read through the descriptor.
 * A block device keeps IsImage 0. Returns 1 on success, 0 when fd is not a readable file or block
 * device (GetLastErrorString says why). */
int32_t DriveAddDescriptor(int32_t fd, const wchar_t *name);

/* Forgets all added images and descriptors (effective at the next rescan). */
void DriveClearImages(void);

/* Whether the engine lists block devices at all during a rescan (default 1). Tests and image-only
 * use set 0 so that a rescan touches image files only. */
void DriveListDevices(int32_t enable);

/* Waits for and frees everything (jobs, drives, records). Optional at exit. */
void Library_Finalize(void);

/* ---------------------------------------------------------------------------------------------
 * Signature ids understood by DriveSearchSignatures (index into TScanParams.Selection)
 * ------------------------------------------------------------------------------------------- */
enum {
    SIG_RTF = 41,
    SIG_WPC = 42,
    SIG_HLP = 43,
    SIG_CHM = 44,
    SIG_LIT = 45,
    SIG_WRI = 46,
    SIG_PDF = 47,
    SIG_WKS = 48,
    SIG_WQ1 = 49,
    SIG_TXT = 40,
    SIG_VCF = 50,
    SIG_XML = 51,
    SIG_HTML = 52,
    SIG_DJVU = 60,
    SIG_XLS = 11,
    SIG_DOC = 12,
    SIG_PPT = 13,
    SIG_VSD = 15,
    SIG_MPP = 16,
    SIG_WPS = 17,
    SIG_PUB = 18,
    SIG_MAX = 30,
    SIG_FLA = 33,
    SIG_3DS = 81,
    SIG_EPS = 82,
    SIG_JPEG = 83,
    SIG_BMP = 84,
    SIG_GIF = 85,
    SIG_RAW = 86,
    SIG_TIFF = 87,
    SIG_PNG = 88,
    SIG_PSD = 89,
    SIG_ICO = 90,
    SIG_WMF = 91,
    SIG_TTF = 92,
    SIG_PSP = 93,
    SIG_CDR = 94,
    SIG_XIF = 95,
    SIG_DWG = 96,
    SIG_MRW = 110,
    SIG_CRW = 111,
    SIG_DCR = 112,
    SIG_NEF = 114,
    SIG_ORF = 115,
    SIG_PEF = 116,
    SIG_RAF2 = 117,
    SIG_SRF = 118,
    SIG_AVI = 130,
    SIG_MPEG = 140,
    SIG_MP4 = 141,
    SIG_RM = 150,
    SIG_WM = 160,
    SIG_MOV = 170,
    SIG_RAF1 = 180,
    SIG_3GP = 181,
    SIG_WAV = 200,
    SIG_MP3 = 201,
    SIG_OGG = 202,
    SIG_WMA = 210,
    SIG_MIDI = 220,
    SIG_DSS = 221,
    SIG_AU = 222,
    SIG_AIF = 223,
    SIG_M3U = 224,
    SIG_RIFF = 225,
    SIG_VOC = 226,
    SIG_AVR = 227,
    SIG_PST = 250,
    SIG_OAB = 251,
    SIG_SIS = 265,
    SIG_ZIP = 300,
    SIG_RAR = 310,
    SIG_ARJ = 320,
    SIG_TAR = 330,
    SIG_GZIP = 331,
    SIG_ACE = 332,
    SIG_LZH = 333,
    SIG_GZ = 334,
    SIG_HYP = 335,
    SIG_CAB = 336,
    SIG_ZOO = 337,
    SIG_JAR = 338,
    SIG_Z = 339,
    SIG_AIN = 340,
    SIG_BZIP = 341,
    SIG_RK = 342,
    SIG_UC2 = 343,
    SIG_HA = 344,
    SIG_7Z = 345,
    SIG_EXE_DOS = 400,
    SIG_EXE_PE = 401,
    SIG_EXE_NE = 402,
    SIG_EXE_LE = 403,
    SIG_OBJ = 410,
    SIG_LIBCOFF = 411,
    SIG_LIBMS = 412,
    SIG_ELF = 420,
    SIG_ELF_O = 421,
    SIG_DBX = 500,
    SIG_MDB = 501,
    SIG_MAX_ID = 1103
};

#ifdef __cplusplus
}
#endif

#endif /* RECOVERY_ENGINE_UNDELETE_H */
