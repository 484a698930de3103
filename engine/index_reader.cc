/*
 * Reads an archive's index and hands it out. OpenArchive yields the one read handle, ReadIndex
 * fills the header, the entry table and the offsets computed from the entry sizes, and
 * ParseArchive clears the caller's tables and chains the two. ListArchive runs ParseArchive into a
 * heap ArchiveIndex and passes the header, then each entry, to a callback. Every failure goes
 * through Fail, which fills the optional Problem and turns its kind into the reading operation's
 * code.
 */
#include "index_reader.h"

#include <cstring>
#include <string>

#include "path_rules.h"
#include "records.h"

namespace kvt {
namespace {

// Records the failure only when the caller gave a Problem, and returns the code for that kind in a
// read, so each early return is one expression.
int32_t Fail(Problem* failure, ProblemKind kind, const char* path, platform::Error error = {}) {
  if (failure) {
    failure->kind = kind;
    failure->path = path;
    failure->error = error;
  }
  return ResultCode(kind, Operation::kReading);
}

}  // namespace

int32_t OpenArchive(const char* file_name, platform::File* file, Problem* failure,
                    platform::FileSystem& fs) {
  std::string name(TrimControl(file_name));
  // A name made only of blanks or control characters is refused before any open; the name is
  // reported as given, not trimmed.
  if (name.empty()) return Fail(failure, ProblemKind::kArchiveNameEmpty, file_name);
  platform::Error error;
  *file = fs.OpenRead(name, &error);
  if (!file->is_open()) return Fail(failure, ProblemKind::kArchiveOpen, file_name, error);
  return 0;
}

int32_t ReadIndex(platform::File& file, const char* file_name, TArchiveHeader* header,
                  TArchiveEntry* entries, TEntryOffsets* offsets, Problem* failure) {
  // A short read, whether the file ended or an error stopped it, refuses the archive; got.error is
  // none when the file simply ended.
  platform::IoResult got = file.ReadFull(header, sizeof *header);
  if (got.bytes < sizeof *header)
    return Fail(failure, ProblemKind::kHeaderShort, file_name, got.error);

  // More entries than the tables hold is refused before anything else is read.
  if (header->FileCount == 0 || header->FileCount > KVT_MAX_ENTRIES || header->DataStart == 0 ||
      header->CompressionType != KVT_COMPRESSION_STORED)
    return Fail(failure, ProblemKind::kHeaderInvalid, file_name);

  size_t table_bytes = size_t{kEntrySize} * header->FileCount;
  got = file.ReadFull(entries, table_bytes);
  if (got.bytes < table_bytes)
    return Fail(failure, ProblemKind::kTableShort, file_name, got.error);

  // Offsets follow from the sizes, wrapping at 2^32 as the fields do.
  uint32_t start = header->DataStart;
  // Each member begins where the one before ends: with DataStart 100 and sizes 10 and 5, the
  // offsets are 100 to 110 and 110 to 115.
  for (uint32_t i = 0; i < header->FileCount; ++i) {
    offsets[i].StartOffset = start;
    offsets[i].EndOffset = start + entries[i].FileSize;
    start = offsets[i].EndOffset;
  }
  return static_cast<int32_t>(header->FileCount);
}

int32_t ParseArchive(const char* file_name, TArchiveHeader* header, TArchiveEntry* entries,
                     TEntryOffsets* offsets, Problem* failure, platform::FileSystem& fs) {
  // The entries are written only as they are read: a caller's table may
  // hold exactly FileCount entries.
  std::memset(header, 0, sizeof *header);
  // The whole offset table is cleared, not only FileCount rows, so rows past the count read as
  // zero.
  std::memset(offsets, 0, KVT_OFFSET_TABLE_BYTES);
  platform::File file;
  // The file closes when it leaves scope at the return, so no handle outlives the call.
  if (int32_t failed = OpenArchive(file_name, &file, failure, fs)) return failed;
  return ReadIndex(file, file_name, header, entries, offsets, failure);
}

std::unique_ptr<ArchiveIndex> NewIndex() { return std::make_unique<ArchiveIndex>(); }

int32_t ListArchive(const char* file_name, const ListFn& list, Report* report, platform::FileSystem& fs) {
  auto index = NewIndex();
  Problem* failure = report ? &report->failure : nullptr;
  int32_t count = ParseArchive(file_name, &index->header, index->entries, index->offsets, failure, fs);
  // The header goes to the report even on failure, cleared or as far as it was read.
  if (report) report->header = index->header;
  if (count < 0) return count;
  // A missing callback is reported only after the archive parsed, so a bad archive's error comes
  // first.
  if (!list) return Fail(failure, ProblemKind::kNoCallback, file_name);

  // A nonzero answer to the header alone ends the listing before any entry, yet the count is still
  // returned.
  if (list(&index->header, nullptr) != 0) return count;
  // One item, overwritten for each entry: after a text's NUL, bytes of an
  // earlier entry may remain, as callers are told.
  TListItem item{};
  for (int32_t i = 0; i < count; ++i) {
    const TArchiveEntry& entry = index->entries[i];
    std::string_view name = FieldText(entry.FileName);
    // Copies the text with its NUL, at most the field's width.
    std::memcpy(item.FileName, entry.FileName, std::min(name.size() + 1, kFileNameWidth));
    item.FileSize = entry.FileSize;
    std::string_view dest = FieldText(entry.Destination);
    std::memcpy(item.Destination, entry.Destination, std::min(dest.size() + 1, kDestinationWidth));
    // Numbers count from 1, by position in the table.
    item.FileNumber = static_cast<uint32_t>(i + 1);
    item.StartOffset = index->offsets[i].StartOffset;
    item.EndOffset = index->offsets[i].EndOffset;
    // Stopping early still returns the archive's count, not how many entries were handed out.
    if (list(&index->header, &item) != 0) break;
  }
  return count;
}

}  // namespace kvt
