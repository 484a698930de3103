// Reading an archive's index: the header, the entry table and the members'
// offsets derived from them.
#ifndef KVT_ENGINE_INDEX_READER_H_
#define KVT_ENGINE_INDEX_READER_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "kvt_abi.h"
#include "platform/file_system.h"
#include "report.h"

namespace kvt {

// Reads the index into the caller's tables; FileCount or -1 to -5. The
// header and the whole offset table (KVT_MAX_ENTRIES) are cleared first;
// into entries go only the bytes of the table that are read, at most
// FileCount entries, so a table of exactly FileCount entries suffices.
int32_t ParseArchive(const char* file_name, TArchiveHeader* header, TArchiveEntry* entries,
                     TEntryOffsets* offsets, Problem* failure,
                     platform::FileSystem& fs = platform::FileSystem::System());

// Opens an archive for reading by its name trimmed of blanks and control
// characters at both ends: 0, or -1 (nothing left) or -2. Every operation
// reads the index and the data through this one handle.
int32_t OpenArchive(const char* file_name, platform::File* file, Problem* failure,
                    platform::FileSystem& fs = platform::FileSystem::System());

// Reads the index from an archive opened by OpenArchive, as ParseArchive
// does; file_name is the name to report.
int32_t ReadIndex(platform::File& file, const char* file_name, TArchiveHeader* header,
                  TArchiveEntry* entries, TEntryOffsets* offsets, Problem* failure);

// The working tables of one call, on the heap.
struct ArchiveIndex {
  TArchiveHeader header{};
  TArchiveEntry entries[KVT_MAX_ENTRIES];
  TEntryOffsets offsets[KVT_MAX_ENTRIES];
};
std::unique_ptr<ArchiveIndex> NewIndex();

using ListFn = std::function<int32_t(const TArchiveHeader* header, const TListItem* item)>;

// Hands the header, then each entry, to list; FileCount, -1 to -5 or -200.
int32_t ListArchive(const char* file_name, const ListFn& list, Report* report,
                    platform::FileSystem& fs = platform::FileSystem::System());

}  // namespace kvt

#endif  // KVT_ENGINE_INDEX_READER_H_
