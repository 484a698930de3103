// Reading an archive's index: the header, the entry table and the members'
// offsets derived from them.
#ifndef KVT_ENGINE_INDEX_READER_H_
#define KVT_ENGINE_INDEX_READER_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "kvt_abi.h"
#include "report.h"

namespace kvt {

// Reads the index into the caller's tables; FileCount or -1 to -5. The
// header and the whole offset table (KVT_MAX_ENTRIES) are cleared first;
// into entries go only the bytes of the table that are read, at most
// FileCount entries, so a table of exactly FileCount entries suffices.
int32_t ParseArchive(const char* file_name, TArchiveHeader* header, TArchiveEntry* entries,
                     TEntryOffsets* offsets, Problem* failure);

// The working tables of one call, on the heap.
struct ArchiveIndex {
  TArchiveHeader header{};
  TArchiveEntry entries[KVT_MAX_ENTRIES];
  TEntryOffsets offsets[KVT_MAX_ENTRIES];
};
std::unique_ptr<ArchiveIndex> NewIndex();

using ListFn = std::function<int32_t(const TArchiveHeader* header, const TListItem* item)>;

// Hands the header, then each entry, to list; FileCount, -1 to -5 or -200.
int32_t ListArchive(const char* file_name, const ListFn& list, Report* report);

}  // namespace kvt

#endif  // KVT_ENGINE_INDEX_READER_H_
