// Reading an archive's index (ParseKVTArchive) and listing it (ListKVT).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "index_reader.h"
#include "kvt_abi.h"
#include "records.h"
#include "report.h"
#include "test_support.h"

namespace kvt {
namespace {

using test::RawArchive;
using test::RawMember;
using test::ScopedCurrentDir;
using test::ScopedTempDir;
using test::WriteFile;

using HeaderFields = std::array<uint32_t, 4>;
// Copies the four header fields into an array, so one EXPECT_EQ compares a whole header and prints
// every field when it fails.
HeaderFields Fields(const TArchiveHeader& h) {
  return {h.FileCount, h.CompressionType, h.DataStart, h.Reserved};
}

using test::HandlesOpenTo;
using test::Numbered;

// Checks byte by byte that all n bytes equal value. This is how the tests tell bytes the reader
// wrote from the kGarbage the fixture left.
bool AllAre(const void* data, size_t n, unsigned char value) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i)
    if (p[i] != value) return false;
  return true;
}
bool AllZero(const void* data, size_t n) { return AllAre(data, n, 0); }

// What the caller's tables hold before a call.
constexpr unsigned char kGarbage = 0xAB;

// Builds an archive of n empty members named m1, m2, … in "\\". Each header is 16 bytes and each
// entry 53, so DataStart is 69 for one member, 122 for two and 175 for three.
RawArchive Members(size_t n) {
  RawArchive a;
  for (size_t i = 0; i < n; ++i) a.members.push_back({Numbered("m", i + 1), "\\", "", -1, 0});
  return a;
}

// Each test starts with the index filled with kGarbage. Any byte still holding it afterwards was
// not written by the call under test.
class IndexReaderTest : public ::testing::Test {
 protected:
  IndexReaderTest() { Poison(); }
  // Fills the caller's tables with garbage, to see what the reader sets.
  void Poison() { std::memset(static_cast<void*>(index_.get()), kGarbage, sizeof *index_); }
  // The header and the offsets are cleared; the entry table is written only
  // in the bytes read before the failure, the rest kept as the caller left it.
  void ExpectClearedWithEntriesRead(size_t entry_bytes_read) {
    // Cleared means every header and offset byte is zero, not just the counts.
    EXPECT_TRUE(AllZero(&index_->header, sizeof index_->header));
    EXPECT_TRUE(AllZero(index_->offsets, KVT_OFFSET_TABLE_BYTES));
    const char* entries = reinterpret_cast<const char*>(index_->entries);
    // The bytes the reader did copy come first in the table. Everything from entry_bytes_read to
    // the table's end must still be garbage.
    EXPECT_TRUE(AllAre(entries + entry_bytes_read, KVT_ENTRY_TABLE_BYTES - entry_bytes_read, kGarbage))
        << "entries written beyond the " << entry_bytes_read << " bytes read";
  }
  // Reads into the fixture's three tables, so a test can inspect them after a success or a
  // failure.
  int32_t Parse(const std::string& name) {
    return ParseKVTArchive(name.c_str(), &index_->header, index_->entries, index_->offsets);
  }
  // Writes into the test's temporary directory and returns the full path. Reusing a name
  // overwrites the earlier file.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = tmp_ / name;
    WriteFile(path, bytes);
    return path;
  }

  ScopedTempDir tmp_;
  std::unique_ptr<ArchiveIndex> index_ = NewIndex();
};

// An empty or blank name must be refused before any open is tried. A matching file on disk would
// otherwise make the open succeed.
TEST_F(IndexReaderTest, BlankNamesFailBeforeAnyFileIsOpened) {
  // Files whose names are exactly these blanks exist: opening one would succeed.
  ScopedCurrentDir cwd(tmp_.path());
  // These bytes form a valid archive, so reading one of the blank-named files would return 1
  // rather than the empty-name code.
  const std::string valid = Members(1).Bytes();
  // Includes the control characters \x01 and \x1f, which are trimmed like blanks.
  const std::vector<std::string> blanks = {" ", "   ", "\t\r\n", " \x01\x1f\x20"};
#ifndef _WIN32  // Windows allows no such names
  for (const std::string& name : blanks) WriteFile(name, valid);
#endif
  // The empty name cannot be a file, so it is checked on every system.
  std::vector<std::string> names = blanks;
  names.push_back("");
  for (const std::string& name : names) {
    // Traced by length, because the names themselves are unprintable.
    SCOPED_TRACE("name of " + std::to_string(name.size()) + " chars");
    // Poisoned again, so that a write made for one name is not credited to the next.
    Poison();
    EXPECT_EQ(Parse(name), KVT_ERR_EMPTY_NAME);
    ExpectClearedWithEntriesRead(0);
    Report report;
    EXPECT_EQ(ListArchive(name.c_str(), [](auto, auto) { return 0; }, &report), KVT_ERR_EMPTY_NAME);
    EXPECT_EQ(report.failure.kind, ProblemKind::kArchiveNameEmpty);
  }
}

TEST_F(IndexReaderTest, NameIsTrimmedOfBlanksAndControlCharactersAtBothEnds) {
  const std::string path = Write("my archive.kvt", Members(2).Bytes());
  // Blanks and control characters around an absolute path are dropped. The file is found, and its
  // two members are counted.
  EXPECT_EQ(Parse(" \t" + path + "\r\n\x01 "), 2);
  EXPECT_EQ(Parse(path + "\x1f"), 2);
  // Only the ends are trimmed: the blank inside the name stays.
  ScopedCurrentDir cwd(tmp_.path());
  // A relative name padded at both ends resolves in the current directory once trimmed.
  EXPECT_EQ(Parse("  my archive.kvt  "), 2);
  // The doubled inner blank is kept, so the name matches no file and the open fails.
  EXPECT_EQ(Parse("  my  archive.kvt"), KVT_ERR_OPEN);
}

TEST_F(IndexReaderTest, MissingFileGivesMinus2AndClearedHeaderAndOffsets) {
  // A failed open still clears the header and the offsets and leaves the whole entry table alone.
  EXPECT_EQ(Parse(tmp_ / "absent.kvt"), KVT_ERR_OPEN);
  ExpectClearedWithEntriesRead(0);
  Report report;
  EXPECT_EQ(ListArchive((tmp_ / "absent.kvt").c_str(), [](auto, auto) { return 0; }, &report),
            KVT_ERR_OPEN);
  EXPECT_EQ(report.failure.kind, ProblemKind::kArchiveOpen);
  // The report carries the system's own error code as well as the kind of failure.
  EXPECT_EQ(report.failure.error.code(), test::kErrorNoSuchFile);
}

// One damaged archive, and the code and partial state it must leave behind.
struct HeaderCase {
  const char* label;
  std::string bytes;
  int32_t code;
  HeaderFields header;       // what the caller's header holds afterwards
  size_t table_bytes_kept;   // bytes of the entry table read before the failure
};

std::vector<HeaderCase> HeaderCases() {
  std::vector<HeaderCase> cases;
  RawArchive one = Members(1);
  // With nothing read, the header is all zero.
  cases.push_back({"empty file", "", KVT_ERR_HEADER_SHORT, {0, 0, 0, 0}, 0});
  // A header one byte short is still copied as far as it goes and the rest zeroed. The three 0x07
  // bytes give Reserved 0x070707, read little-endian.
  cases.push_back({"15 bytes", std::string("\x05\0\0\0\x01\0\0\0\x45\0\0\0\x07\x07\x07", 15),
                   KVT_ERR_HEADER_SHORT, {5, 1, 0x45, 0x070707}, 0});

  // With no members, DataStart is 16: the data would begin right after the header.
  RawArchive none;  // no members: FileCount 0
  cases.push_back({"FileCount 0", none.Bytes(), KVT_ERR_HEADER_INVALID, {0, 1, 16, 0}, 0});
  RawArchive a = one;
  a.data_start = 0;
  cases.push_back({"DataStart 0", a.Bytes(), KVT_ERR_HEADER_INVALID, {1, 1, 0, 0}, 0});
  a = one;
  // Compression types 2 and 0 are both refused; the valid members use 1.
  a.compression = 2;
  cases.push_back({"CompressionType 2", a.Bytes(), KVT_ERR_HEADER_INVALID, {1, 2, 69, 0}, 0});
  a.compression = 0;
  cases.push_back({"CompressionType 0", a.Bytes(), KVT_ERR_HEADER_INVALID, {1, 0, 69, 0}, 0});
  // Beyond the tables: refused with nothing read past the header, although
  // the file holds the whole table.
  cases.push_back({"FileCount 2049, full table", Members(2049).Bytes(), KVT_ERR_HEADER_INVALID,
                   {2049, 1, DataStartFor(2049), 0}, 0});
  // One member's bytes, but a FileCount of 2^32-1. The count is refused from the header alone,
  // before any of the table is read.
  a = one;
  a.file_count = 0xFFFFFFFF;
  cases.push_back({"FileCount 2^32-1", a.Bytes(), KVT_ERR_HEADER_INVALID,
                   {0xFFFFFFFF, 1, 69, 0}, 0});

  RawArchive two = Members(2);
  // 16 + 53 + 20 bytes: the header, all of entry 1, and 20 bytes of entry 2. Those 73 table bytes
  // end up in the caller's table.
  std::string cut = two.Bytes().substr(0, 16 + 53 + 20);
  cases.push_back({"table ends inside entry 2", cut, KVT_ERR_TABLE_SHORT, {2, 1, 122, 0}, 53 + 20});
  // The single entry lacks its last byte, so 52 of its 53 bytes are copied.
  cut = one.Bytes().substr(0, 16 + 52);
  cases.push_back({"table one byte short", cut, KVT_ERR_TABLE_SHORT, {1, 1, 69, 0}, 52});
  // The header is valid but the table is empty, so nothing is kept.
  cut = one.Bytes().substr(0, 16);
  cases.push_back({"header alone", cut, KVT_ERR_TABLE_SHORT, {1, 1, 69, 0}, 0});
  return cases;
}

TEST_F(IndexReaderTest, DamagedHeaderOrTableGivesItsCode) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.label);
    // Every case rewrites the same file.
    const std::string path = Write("damaged.kvt", c.bytes);
    Poison();
    EXPECT_EQ(Parse(path), c.code);
    EXPECT_EQ(Fields(index_->header), c.header);
    // What was read stays; the offsets are zero, and the rest of the entry
    // table is the caller's, untouched.
    const char* entries = reinterpret_cast<const char*>(index_->entries);
    // The kept entry bytes are the file's bytes after the 16-byte header. std::min keeps substr's
    // start inside the 0- and 15-byte files, where a start of 16 would throw.
    EXPECT_EQ(std::string(entries, c.table_bytes_kept), c.bytes.substr(std::min<size_t>(16, c.bytes.size()), c.table_bytes_kept));
    EXPECT_TRUE(AllAre(entries + c.table_bytes_kept, KVT_ENTRY_TABLE_BYTES - c.table_bytes_kept, kGarbage));
    EXPECT_TRUE(AllZero(index_->offsets, KVT_OFFSET_TABLE_BYTES));
    // Even on failure, no handle to the archive stays open.
    EXPECT_EQ(HandlesOpenTo(path), 0);

    Report report;
    // ListArchive must fail the same way and report the same partial header.
    EXPECT_EQ(ListArchive(path.c_str(), [](auto, auto) { return 0; }, &report), c.code);
    EXPECT_EQ(Fields(report.header), c.header);
    // Each return code maps to one problem kind; any other code is taken as a short table.
    EXPECT_EQ(report.failure.kind, c.code == KVT_ERR_HEADER_SHORT     ? ProblemKind::kHeaderShort
                                   : c.code == KVT_ERR_HEADER_INVALID ? ProblemKind::kHeaderInvalid
                                                                      : ProblemKind::kTableShort);
  }
}

// A caller may pass a table of exactly FileCount entries: nothing is written
// past them (a table on the heap of that size lets the sanitizers see it),
// and in a larger table the entries after them stay as they were.
TEST_F(IndexReaderTest, WritesExactlyFileCountEntries) {
  RawArchive a = Members(3);
  // Gives the second member data, so its EndOffset is 3 past its start.
  a.members[1].data = "abc";
  const std::string bytes = a.Bytes();
  const std::string path = Write("three.kvt", bytes);
  // Holds exactly three entries, so a write past them falls outside the allocation.
  auto exact = std::make_unique<TArchiveEntry[]>(3);
  ASSERT_EQ(ParseKVTArchive(path.c_str(), &index_->header, exact.get(), index_->offsets), 3);
  // Entries are stored exactly as the file holds them, 53 bytes each after the header.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(exact.get()), 3 * 53), bytes.substr(16, 3 * 53));

  Poison();
  ASSERT_EQ(Parse(path), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(index_->entries), 3 * 53), bytes.substr(16, 3 * 53));
  // In the full table, everything from entry 4 onward keeps its garbage.
  EXPECT_TRUE(AllAre(&index_->entries[3], sizeof(TArchiveEntry) * (KVT_MAX_ENTRIES - 3), kGarbage));
  // The first member is empty, so the second starts at DataStartFor(3) and ends 3 bytes later.
  EXPECT_EQ(index_->offsets[1].EndOffset, DataStartFor(3) + 3);
}

TEST_F(IndexReaderTest, ReadsAFullTableOf2048Entries) {
  RawArchive a = Members(2048);
  // Data sizes cycle 0, 1, 2. This mixes empty entries in among non-empty ones.
  for (size_t i = 0; i < a.members.size(); ++i) a.members[i].data = std::string(i % 3, 'd');
  const std::string path = Write("full.kvt", a.Bytes());
  ASSERT_EQ(Parse(path), 2048);
  EXPECT_EQ(FieldText(index_->entries[2047].FileName), "m2048");
  // A running sum: each entry starts where the one before ended. Entry 1, of size 0, starts and
  // ends at DataStartFor(2048).
  uint32_t expected_start = DataStartFor(2048);
  for (uint32_t i = 0; i < 2048; ++i) {
    ASSERT_EQ(index_->offsets[i].StartOffset, expected_start) << "entry " << i + 1;
    expected_start += i % 3;
    ASSERT_EQ(index_->offsets[i].EndOffset, expected_start) << "entry " << i + 1;
  }
  EXPECT_EQ(HandlesOpenTo(path), 0);
}

TEST_F(IndexReaderTest, OffsetsStartAtDataStartAndWrapAt32Bits) {
  struct Case {
    int64_t data_start;
    std::vector<int64_t> sizes;
    std::vector<std::array<uint32_t, 2>> offsets;
  };
  // Offsets add up in 32 bits. 0xFFFFFFF0 + 0x10 wraps to 0, and 0x20 + 0xFFFFFFFF wraps to 0x1F.
  // In the third case, 1 + 0xFFFFFFFF gives 0.
  const Case cases[] = {
      // DataStart is taken from the header, not computed from FileCount.
      {1000, {3, 5}, {{{1000, 1003}}, {{1003, 1008}}}},
      {0xFFFFFFF0, {0x10, 0x20, 0xFFFFFFFF},
       {{{0xFFFFFFF0, 0}}, {{0, 0x20}}, {{0x20, 0x1F}}}},
      {1, {0xFFFFFFFF, 2}, {{{1, 0}}, {{0, 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_start);
    RawArchive a;
    a.data_start = c.data_start;
    // The sizes are written without the data, so offsets come from the stored sizes, not from the
    // file's length.
    for (int64_t size : c.sizes) a.members.push_back({"f", "\\", "", size, 0});
    Poison();
    ASSERT_EQ(Parse(Write("wrap.kvt", a.Bytes())), static_cast<int32_t>(c.sizes.size()));
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(index_->offsets[i].StartOffset, c.offsets[i][0]) << "entry " << i + 1;
      EXPECT_EQ(index_->offsets[i].EndOffset, c.offsets[i][1]) << "entry " << i + 1;
    }
    // Offsets past the last entry are zeroed rather than left as garbage.
    EXPECT_TRUE(AllZero(&index_->offsets[c.sizes.size()],
                        sizeof(TEntryOffsets) * (KVT_MAX_ENTRIES - c.sizes.size())));
  }
}

// ---------------------------------------------------------------- ListKVT

struct ListCall {
  // A copy of one callback call, kept after the reader's buffers are reused.
  bool has_item;
  HeaderFields header;
  std::string name, destination;
  uint32_t size, number, start, end;
};

struct ListLog {
  std::vector<ListCall> calls;
  // SIZE_MAX never matches, so by default every call returns 0.
  size_t stop_at = SIZE_MAX;  // the call (0 = the header call) that returns nonzero
  std::string archive;        // checked for open descriptors at every call
  std::vector<int> open_descriptors;
};
// The callback is a plain function pointer with no context argument, so it finds the log through
// this global. The ListTest fixture sets and clears it.
ListLog* g_log = nullptr;

int32_t KVT_CALL RecordListing(const TArchiveHeader* header, const TListItem* item) {
  // The header is copied on every call, item call or not. This lets the tests check it is the same
  // each time.
  ListCall call{item != nullptr, Fields(*header), "", "", 0, 0, 0, 0};
  if (item) {
    // Texts are read up to their NUL, never past their field.
    call.name = std::string(FieldText(item->FileName));
    call.destination = std::string(FieldText(item->Destination));
    call.size = item->FileSize;
    call.number = item->FileNumber;
    call.start = item->StartOffset;
    call.end = item->EndOffset;
  }
  g_log->calls.push_back(call);
  // Counts this process's handles to the archive during the call, to show the file is closed while
  // the callback runs.
  if (!g_log->archive.empty()) g_log->open_descriptors.push_back(HandlesOpenTo(g_log->archive));
  // calls.size() - 1 is this call's index. -7 stands for any nonzero value that should end the
  // listing.
  return g_log->calls.size() - 1 == g_log->stop_at ? -7 : 0;
}

class ListTest : public ::testing::Test {
 protected:
  ListTest() { g_log = &log_; }
  ~ListTest() override { g_log = nullptr; }
  std::string Write(const RawArchive& archive) {
    std::string path = tmp_ / "list.kvt";
    WriteFile(path, archive.Bytes());
    return path;
  }
  int32_t List(const std::string& path) { return ListKVT(path.c_str(), &RecordListing); }

  ScopedTempDir tmp_;
  ListLog log_;
};

// The missing file and the blank name give their own codes even without a callback. The callback
// is checked only after the archive reads.
TEST_F(ListTest, NullCallbackIsRefusedOnlyWhenTheArchiveReads) {
  const std::string path = Write(Members(2));
  EXPECT_EQ(ListKVT(path.c_str(), nullptr), KVT_ERR_NO_CALLBACK);
  EXPECT_EQ(ListKVT((tmp_ / "absent.kvt").c_str(), nullptr), KVT_ERR_OPEN);
  EXPECT_EQ(ListKVT("  ", nullptr), KVT_ERR_EMPTY_NAME);
  Report report;
  EXPECT_EQ(ListArchive(path.c_str(), ListFn(), &report), KVT_ERR_NO_CALLBACK);
  EXPECT_EQ(report.failure.kind, ProblemKind::kNoCallback);
}

TEST_F(ListTest, HeaderCallThenOneItemPerEntryWithTheFileClosed) {
  RawArchive a;
  a.members = {{"alpha.txt", "\\", "abc", -1, 0},
               {"beta.doc", "/docs", "hello", -1, 0},
               {"gamma", "/docs/old", "", -1, 0}};
  const std::string path = Write(a);
  log_.archive = path;
  // The count returned is the archive's three members.
  ASSERT_EQ(List(path), 3);

  // DataStart 175 = 16 + 3 × 53.
  const HeaderFields header{3, 1, 175, 0};
  ASSERT_EQ(log_.calls.size(), 4u);
  EXPECT_FALSE(log_.calls[0].has_item);
  EXPECT_EQ(log_.calls[0].header, header);
  const struct {
    const char* name;
    const char* destination;
    uint32_t size, start, end;
  } expected[] = {{"alpha.txt", "\\", 3, 175, 178},
                  {"beta.doc", "/docs", 5, 178, 183},
                  {"gamma", "/docs/old", 0, 183, 183}};
  for (uint32_t i = 0; i < 3; ++i) {
    const ListCall& call = log_.calls[i + 1];
    SCOPED_TRACE(expected[i].name);
    EXPECT_TRUE(call.has_item);
    EXPECT_EQ(call.header, header);
    EXPECT_EQ(call.name, expected[i].name);
    EXPECT_EQ(call.destination, expected[i].destination);
    EXPECT_EQ(call.size, expected[i].size);
    EXPECT_EQ(call.number, i + 1);
    EXPECT_EQ(call.start, expected[i].start);
    EXPECT_EQ(call.end, expected[i].end);
  }
  // Four calls, a header call and three items, and the file is closed at each.
  EXPECT_EQ(log_.open_descriptors, std::vector<int>(4, 0));
}

TEST_F(ListTest, NonzeroFromTheHeaderCallListsNoItems) {
  const std::string path = Write(Members(3));
  log_.stop_at = 0;
  // Stopping at the header call still returns the member count, and no items follow.
  EXPECT_EQ(List(path), 3);
  ASSERT_EQ(log_.calls.size(), 1u);
  EXPECT_FALSE(log_.calls[0].has_item);
}

TEST_F(ListTest, NonzeroFromItem3Of10EndsTheListing) {
  const std::string path = Write(Members(10));
  // Calls 1 to 3 are items m1 to m3. The nonzero return at m3 ends the listing with four calls
  // made.
  log_.stop_at = 3;
  EXPECT_EQ(List(path), 10);
  ASSERT_EQ(log_.calls.size(), 4u);
  EXPECT_EQ(log_.calls[3].name, "m3");
  EXPECT_EQ(log_.calls[3].number, 3u);
}

TEST_F(ListTest, ItemNumbersArePositionsWhateverIsStored) {
  RawArchive a = Members(4);
  // The stored numbers are out of order and one is 2^32-1. None of them reaches the callback.
  a.members[0].number = 7;
  a.members[1].number = 0xFFFFFFFF;
  a.members[2].number = 1;
  a.members[3].number = 2;
  ASSERT_EQ(List(Write(a)), 4);
  ASSERT_EQ(log_.calls.size(), 5u);
  for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(log_.calls[i].number, i);
}

TEST_F(ListTest, TextFieldsReadUpToTheirNulOrTheirWholeWidth) {
  // A long name, then short ones: the item is reused, so bytes of an earlier
  // entry may follow a later entry's NUL. Fields without a NUL are read as
  // their whole width and the fields after them stay intact.
  const std::string full_name(30, 'N');
  // 15 characters fill the whole destination field.
  const std::string full_dest = "/0123456789abcd";
  ASSERT_EQ(full_dest.size(), 15u);
  RawArchive a;
  a.members = {{"a_rather_long_file_name.txt", "/deep/er/dir", "", 0x01020304, 0},
               {"b", "\\", "", 5, 0},
               {full_name, full_dest, "", 0x0A0B0C0D, 0},
               {"c.txt", "/x", "", 1, 0},
               {"", "", "", 0, 0}};
  const std::string path = Write(a);
  ASSERT_EQ(List(path), 5);
  ASSERT_EQ(log_.calls.size(), 6u);
  for (size_t i = 0; i < a.members.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(log_.calls[i + 1].name, a.members[i].name);
    EXPECT_EQ(log_.calls[i + 1].destination, a.members[i].destination);
    EXPECT_EQ(log_.calls[i + 1].size, static_cast<uint32_t>(a.members[i].size));
    EXPECT_EQ(log_.calls[i + 1].number, i + 1);
  }

  auto index = NewIndex();
  ASSERT_EQ(ParseKVTArchive(path.c_str(), &index->header, index->entries, index->offsets), 5);
  EXPECT_EQ(FieldText(index->entries[2].FileName), full_name);
  EXPECT_EQ(FieldText(index->entries[2].Destination), full_dest);
  // Packed fields are copied out: a reference to one may be misaligned.
  EXPECT_EQ(uint32_t{index->entries[2].FileSize}, 0x0A0B0C0Du);
  EXPECT_EQ(uint32_t{index->entries[2].FileNumber}, 3u);
}

TEST_F(ListTest, DataAreaCutShortListsNormally) {
  RawArchive a;
  a.members = {{"ten", "\\", std::string(10, 't'), -1, 0}, {"twenty", "\\", std::string(20, 'w'), -1, 0}};
  // Only 5 of the 30 data bytes are present.
  const std::string bytes = a.Bytes().substr(0, 16 + 2 * 53 + 5);
  const std::string path = tmp_ / "cut.kvt";
  WriteFile(path, bytes);
  ASSERT_EQ(List(path), 2);
  ASSERT_EQ(log_.calls.size(), 3u);
  // Offsets still follow the stored sizes, 122 to 132 and 132 to 152. The listing does not check
  // them against the file's length.
  EXPECT_EQ(log_.calls[1].start, 122u);
  EXPECT_EQ(log_.calls[1].end, 132u);
  EXPECT_EQ(log_.calls[2].start, 132u);
  EXPECT_EQ(log_.calls[2].end, 152u);
  EXPECT_EQ(log_.calls[2].size, 20u);
}

TEST_F(ListTest, ReportHoldsTheHeaderOnSuccess) {
  const std::string path = Write(Members(2));
  Report report;
  int items = 0;
  EXPECT_EQ(ListArchive(path.c_str(),
                        [&items](const TArchiveHeader*, const TListItem* item) {
                          items += item != nullptr;
                          return 0;
                        },
                        &report),
            2);
  EXPECT_EQ(items, 2);
  EXPECT_EQ(report.failure.kind, ProblemKind::kNone);
  EXPECT_TRUE(report.problems.empty());
  // DataStart 122 = 16 + 2 × 53.
  EXPECT_EQ(Fields(report.header), (HeaderFields{2, 1, 122, 0}));
}

}  // namespace
}  // namespace kvt
