// Fuzz target: the index reader and the lister on arbitrary bytes.
//
// The bytes are written to a file of this process and read back through the
// C boundary (ParseKVTArchive, ListKVT). Besides the sanitizers' findings,
// every result is compared with what the bytes alone say it must be: the
// result code, the header and table copied exactly, offsets chained from
// DataStart with 32-bit wrapping, and one listed item per entry whose text
// fields read no further than their width.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kvt_abi.h"
#include "records.h"

namespace {

using kvt::fuzz::ExpectedIndexResult;
using kvt::fuzz::U32At;

// What the list callback saw, checked against the raw table as it goes.
struct Listing {
  const uint8_t* data = nullptr;
  uint32_t count = 0;
  int header_calls = 0;
  uint32_t items = 0;
  uint32_t stop_after = 0;  // 0: never stop
  uint32_t next_start = 0;
} g_listing;

// The text of a fixed-width field of the raw table: up to its NUL or its width.
std::string RawText(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
  return std::string(reinterpret_cast<const char*>(field), n);
}

int32_t KVT_CALL OnItem(const TArchiveHeader* header, const TListItem* item) {
  Listing& l = g_listing;
  FUZZ_CHECK(header != nullptr, "a list call without a header");
  FUZZ_CHECK(std::memcmp(header, l.data, 16) == 0, "the listed header differs from the file's");
  if (!item) {
    FUZZ_CHECK(l.header_calls == 0 && l.items == 0, "a second header-only call");
    ++l.header_calls;
    l.next_start = header->DataStart;
    return 0;
  }
  FUZZ_CHECK(l.header_calls == 1, "an item before the header-only call");
  FUZZ_CHECK(l.items < l.count, "more items than FileCount");
  const uint8_t* raw = l.data + 16 + 53 * size_t{l.items};
  ++l.items;
  // Every field, each text read within its width only.
  const std::string name(kvt::FieldText(item->FileName));
  const std::string dest(kvt::FieldText(item->Destination));
  FUZZ_CHECK(name == RawText(raw, 30), "FileName differs from the table's");
  FUZZ_CHECK(dest == RawText(raw + 34, 15), "Destination differs from the table's");
  FUZZ_CHECK(item->FileSize == U32At(raw, 30), "FileSize differs from the table's");
  FUZZ_CHECK(item->FileNumber == l.items, "FileNumber is not the position");
  FUZZ_CHECK(item->StartOffset == l.next_start, "StartOffset does not follow the previous member");
  FUZZ_CHECK(item->EndOffset == static_cast<uint32_t>(item->StartOffset + item->FileSize),
             "EndOffset is not StartOffset + FileSize");
  l.next_start = item->EndOffset;
  return l.stop_after != 0 && l.items == l.stop_after ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = kvt::fuzz::ScratchRoot("index") + "/input.kvt";
  kvt::fuzz::WriteBytes(path, data, size);
  const int32_t expected = ExpectedIndexResult(data, size);

  // Tables of exactly the documented sizes, so that a write past them is seen.
  auto entries = std::make_unique<TArchiveEntry[]>(KVT_MAX_ENTRIES);
  auto offsets = std::make_unique<TEntryOffsets[]>(KVT_MAX_ENTRIES);
  std::memset(entries.get(), 0xA5, KVT_ENTRY_TABLE_BYTES);
  std::memset(offsets.get(), 0xA5, KVT_OFFSET_TABLE_BYTES);
  TArchiveHeader header;
  std::memset(&header, 0xA5, sizeof header);

  const int32_t result = ParseKVTArchive(path.c_str(), &header, entries.get(), offsets.get());
  FUZZ_CHECK(result == expected,
             "ParseKVTArchive gave " + std::to_string(result) + ", expected " + std::to_string(expected));
  if (size >= 16)
    FUZZ_CHECK(std::memcmp(&header, data, 16) == 0, "the header differs from the file's first 16 bytes");
  const size_t table = result > 0 ? 53 * size_t(result) : (result == -5 ? size - 16 : 0);
  if (table) FUZZ_CHECK(std::memcmp(entries.get(), data + 16, table) == 0, "the table differs from the file's");
  // (Compared with memcmp: a byte loop would be traced compare by compare.)
  static const uint8_t zeros[KVT_ENTRY_TABLE_BYTES] = {};
  static const std::vector<uint8_t> untouched(KVT_ENTRY_TABLE_BYTES, 0xA5);
  FUZZ_CHECK(std::memcmp(reinterpret_cast<const uint8_t*>(entries.get()) + table, untouched.data(),
                         KVT_ENTRY_TABLE_BYTES - table) == 0,
             "the entry table changed beyond what was read");
  if (result > 0) {
    uint32_t start = header.DataStart;
    for (int32_t i = 0; i < result; ++i) {
      FUZZ_CHECK(offsets[i].StartOffset == start, "offsets do not chain from DataStart");
      start += entries[i].FileSize;
      FUZZ_CHECK(offsets[i].EndOffset == start, "EndOffset is not StartOffset + FileSize");
    }
  }
  const size_t used = result > 0 ? 8 * size_t(result) : 0;
  FUZZ_CHECK(std::memcmp(reinterpret_cast<const uint8_t*>(offsets.get()) + used, zeros,
                         KVT_OFFSET_TABLE_BYTES - used) == 0,
             "the offsets table is not zero beyond FileCount");

  // The lister: every item, then stopping early after a number the input picks.
  g_listing = Listing{data, result > 0 ? static_cast<uint32_t>(result) : 0};
  FUZZ_CHECK(ListKVT(path.c_str(), &OnItem) == expected, "ListKVT gave another result");
  FUZZ_CHECK(g_listing.items == g_listing.count, "ListKVT did not list every entry");
  FUZZ_CHECK(g_listing.header_calls == (result > 0 ? 1 : 0), "wrong number of header-only calls");
  if (result > 0) {
    const uint32_t stop = 1 + data[size - 1] % static_cast<uint32_t>(result);
    g_listing = Listing{data, static_cast<uint32_t>(result)};
    g_listing.stop_after = stop;
    FUZZ_CHECK(ListKVT(path.c_str(), &OnItem) == result, "a listing stopped early gave another result");
    FUZZ_CHECK(g_listing.items == stop, "a listing went on after its callback said stop");
  }
  FUZZ_CHECK(ListKVT(path.c_str(), nullptr) == (result < 0 ? result : KVT_ERR_NO_CALLBACK),
             "ListKVT without a callback gave another result");
  return 0;
}
