/* The engine's C boundary is the library's public header; this adds the
 * compile-time checks of the record layout. */
#ifndef KVT_ENGINE_KVT_ABI_H_
#define KVT_ENGINE_KVT_ABI_H_

#include "kvtunit.h"

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(TArchiveHeader) == 16);
static_assert(sizeof(TArchiveEntry) == 53);
static_assert(offsetof(TArchiveEntry, FileSize) == 30);
static_assert(offsetof(TArchiveEntry, Destination) == 34);
static_assert(offsetof(TArchiveEntry, FileNumber) == 49);
static_assert(sizeof(TEntryOffsets) == 8);
static_assert(sizeof(TListItem) == 61);
static_assert(offsetof(TListItem, StartOffset) == 53);
static_assert(offsetof(TListItem, EndOffset) == 57);
static_assert(KVT_ENTRY_TABLE_BYTES == 0x1A800);
static_assert(KVT_OFFSET_TABLE_BYTES == 0x4000);
#endif

#endif /* KVT_ENGINE_KVT_ABI_H_ */
