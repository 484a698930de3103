/* kvtunit: the KVT archive engine as a shared library.
 *
 * An archive is a 16-byte header, a table of 53-byte entries, the members'
 * bytes back to back and a 4-byte trailer. The records below are packed and
 * little-endian, the same in memory as on disk. Strings are NUL-terminated
 * 8-bit strings passed through unchanged; a null string reads as empty.
 * Results are counts (0 or more) or the negative codes below. Callbacks run
 * on the calling thread, inside the call; the pointers they receive are valid
 * during that callback only. On 32-bit Windows every function and callback
 * uses the stdcall convention.
 *
 * No call keeps state or changes the process's current directory: listing,
 * parsing, extraction and creation may run on many threads at once (readers
 * also on the same archive), and a callback may call the library again. */
#ifndef KVTUNIT_H_
#define KVTUNIT_H_

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define KVT_CALL __stdcall
#else
#define KVT_CALL
#endif

/* Exported from the shared library; plain declarations when linked in. */
#if defined(_WIN32)
#define KVT_API
#else
#define KVT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

typedef struct TArchiveHeader {
  uint32_t FileCount;
  uint32_t CompressionType;
  uint32_t DataStart;
  uint32_t Reserved;
} TArchiveHeader;

typedef struct TArchiveEntry {
  char FileName[30];
  uint32_t FileSize;
  char Destination[15];
  uint32_t FileNumber;
} TArchiveEntry;

typedef struct TEntryOffsets {
  uint32_t StartOffset;
  uint32_t EndOffset;
} TEntryOffsets;

typedef struct TListItem {
  char FileName[30];
  uint32_t FileSize;
  char Destination[15];
  uint32_t FileNumber;
  uint32_t StartOffset;
  uint32_t EndOffset;
} TListItem;

#pragma pack(pop)

/* Capacity of the engine's tables, and the format's own constants. */
#define KVT_MAX_ENTRIES 2048
#define KVT_ENTRY_TABLE_BYTES (KVT_MAX_ENTRIES * 53)   /* 0x1A800 */
#define KVT_OFFSET_TABLE_BYTES (KVT_MAX_ENTRIES * 8)   /* 0x4000 */
#define KVT_COMPRESSION_STORED 1u
#define KVT_TRAILER 0x0B800D26u

/* Progress markers carried in the Written argument. */
#define KVT_PROGRESS_START (-1)
#define KVT_PROGRESS_MEMBER (-100)
#define KVT_PROGRESS_END (-2)

/* Result codes. Counts are zero or more; failures are negative. */
#define KVT_ERR_EMPTY_NAME (-1)      /* archive name empty after trimming */
#define KVT_ERR_OPEN (-2)            /* archive cannot be opened for reading */
#define KVT_ERR_HEADER_SHORT (-3)    /* the 16-byte header cannot be read */
#define KVT_ERR_HEADER_INVALID (-4)  /* FileCount 0 or above 2048, DataStart 0, CompressionType not 1 */
#define KVT_ERR_TABLE_SHORT (-5)     /* the entry table cannot be read in full */
#define KVT_ERR_NULL_RECORD (-6)     /* a record pointer passed to ParseKVTArchive is null */
#define KVT_ERR_REOPEN (-100)        /* no longer returned: the archive is opened once for its index and data */
#define KVT_ERR_NO_CALLBACK (-200)   /* listing without a callback */
#define KVT_ERR_CREATE (-300)        /* the archive file cannot be created (or its name is empty, or begins or ends with a blank or control character) */
#define KVT_ERR_TOO_MANY_FILES (-301) /* more than 2048 files fit the filespec */
#define KVT_ERR_NAME_TOO_LONG (-302) /* a file name over 29 or a directory over 14 characters */
#define KVT_ERR_TOO_LARGE (-303)     /* a file or the archive would reach 2^31 bytes */
#define KVT_ERR_INTERNAL (-500)      /* out of memory or another failure inside the engine */

typedef int32_t(KVT_CALL *TListCallback)(const TArchiveHeader *Header, const TListItem *Item);
typedef int32_t(KVT_CALL *TProgressCallback)(const char *Path, const TArchiveHeader *Header,
                                             int32_t Index, int32_t Size, int32_t Written);

/* Reads the header, then the FileCount entries into Entries: no more than
 * the 53 x FileCount bytes read are written there, so a table of FileCount
 * entries suffices. Offsets holds KVT_MAX_ENTRIES records; it is cleared
 * first, and so is the header. A null Header, Entries or Offsets gives
 * KVT_ERR_NULL_RECORD, and nothing is written, not even the clearing. */
KVT_API int32_t KVT_CALL ParseKVTArchive(const char *FileName, TArchiveHeader *Header,
                                         TArchiveEntry *Entries, TEntryOffsets *Offsets);
KVT_API int32_t KVT_CALL ListKVT(const char *FileName, TListCallback Callback);
/* Makes every missing directory on a member's way, and TargetDir with its
 * missing parents; reads the index and the members through one open. */
KVT_API int32_t KVT_CALL ExtractKVT(const char *ArchiveName, const char *TargetDir,
                                    TProgressCallback Callback);
/* A file whose name, directory or size the format cannot hold refuses the
 * whole creation (-302, -303): the caller could not learn which files were
 * left out. Files that cannot be opened or read, special files and links it
 * may not follow (another user's link to a file that user does not own) are
 * left out. */
KVT_API int32_t KVT_CALL CreateKVT(const char *ArchiveName, const char *FileSpec,
                                   TProgressCallback Callback);
/* The library's interface version: 6 for every 0.6.x release (on Linux
 * also the soname's number, libkvtunit.so.6). */
KVT_API int32_t KVT_CALL DLLVersion(void);
KVT_API const char *KVT_CALL KVTTitle(void);
KVT_API const char *KVT_CALL KVTVersion(void);
KVT_API const char *KVT_CALL KVTAuthor(void);

#ifdef __cplusplus
}
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(TArchiveHeader) == 16, "TArchiveHeader is 16 bytes");
_Static_assert(sizeof(TArchiveEntry) == 53, "TArchiveEntry is 53 bytes");
_Static_assert(sizeof(TEntryOffsets) == 8, "TEntryOffsets is 8 bytes");
_Static_assert(sizeof(TListItem) == 61, "TListItem is 61 bytes");
#endif

#endif /* KVTUNIT_H_ */
