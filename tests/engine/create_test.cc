// Creation of archives: the progress protocol, the forms of the
// filespec, the format's limits, the consistency of what is written when
// files change under the creation, and the safe replacement of an archive.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "create.h"
#include "file_list.h"
#include "kvt_abi.h"
#include "path_rules.h"
#include "report.h"
#include "search.h"
#include "test_support.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using test::Content;
using test::Exists;
using test::kTrailer;
using test::MakeDirs;
using test::MemoryTree;
using test::NamesIn;
using test::Native;
using test::Numbered;
using test::ProgressCall;
using test::ProgressRecorder;
using test::ReadFile;
using test::ScopedCurrentDir;
using test::ScopedTempDir;
using test::Snapshot;
using test::WithoutDirectories;
using test::WriteFile;

// 2^31. A file, and the whole archive, must stay strictly below it.
constexpr uint64_t k2G = uint64_t{1} << 31;

// The non-directory entries below dir, in the order the walk meets them.
std::vector<std::string> WalkFiles(const std::string& dir) {
  // The tests build their expected progress calls and member order from this list, so the order
  // follows the walk rather than any sort.
  std::vector<std::string> files;
  SearchRecursive(dir, [&](const std::string& path, const TSearchRec& e) {
    // Only the directory attribute is tested, so every other kind of entry the walk reports counts
    // as a file here.
    if (!(e.attributes & platform::kAttrDirectory)) files.push_back(path);
    return 0;
  });
  return files;
}

// One table entry as read back. name and destination are the stored text fields, and data is the
// slice of archive bytes the entry's size and offset cover.
struct Member {
  std::string name;
  std::string destination;
  std::string data;
  // Relative path of the member below the tree it was taken from.
  std::string RelPath() const {
    // "\\" marks a file lying directly in the base. Otherwise a leading '/' is dropped, so
    // "/docs/old" with "d.txt" gives "docs/old/d.txt". A destination stored without one, such as
    // "docs" under a root base, gives "docs/b.txt".
    if (destination == "\\") return name;
    return (destination[0] == '/' ? destination.substr(1) : destination) + "/" + name;
  }
};

// The parsed header together with the members in table order.
struct ReadBack {
  TArchiveHeader header{};
  std::vector<Member> members;
  // Keys the data by relative path, in the same shape as WithoutDirectories(Snapshot(...)), so a
  // whole tree compares in one EXPECT_EQ. Two members with one path would keep only the later
  // one's data.
  std::map<std::string, std::string> ByPath() const {
    std::map<std::string, std::string> out;
    for (const Member& m : members) out[m.RelPath()] = m.data;
    return out;
  }
};

// Bytes after a text field's NUL must be zero: the writer zeroes its table.
template <size_t N>
bool PaddedWithZeros(const char (&field)[N]) {
  // A field without any NUL fails. From the first NUL to the field's end every byte must be zero,
  // so "ab\0\0" passes and "ab\0x" fails.
  const char* nul = static_cast<const char*>(std::memchr(field, 0, N));
  if (!nul) return false;
  return std::all_of(nul, field + N, [](char c) { return c == 0; });
}

// Reads an archive back through the C boundary and checks that it is laid
// out exactly as the writer must lay it out: header {k, 1, 16 + 53k, 0},
// numbers 1..k, the data back to back from DataStart, then the trailer and
// nothing more.
void ReadArchive(const std::string& path, ReadBack* out) {
  // Sized to KVT_MAX_ENTRIES so the parser can fill as many entries as the format allows, without
  // the count being known beforehand.
  std::vector<TArchiveEntry> entries(KVT_MAX_ENTRIES);
  std::vector<TEntryOffsets> offsets(KVT_MAX_ENTRIES);
  TArchiveHeader header{};
  int32_t count = ParseKVTArchive(path.c_str(), &header, entries.data(), offsets.data());
  // An ASSERT in a void helper returns only from the helper. Callers wrap it in
  // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
  ASSERT_GT(count, 0) << path;
  ASSERT_EQ(static_cast<uint32_t>(count), uint32_t{header.FileCount});
  EXPECT_EQ(uint32_t{header.CompressionType}, 1u);
  EXPECT_EQ(uint32_t{header.Reserved}, 0u);
  // A 16-byte header followed by one 53-byte table entry per file. For three files, 16 + 159 =
  // 175.
  EXPECT_EQ(uint32_t{header.DataStart}, 16u + 53u * header.FileCount);
  const std::string bytes = ReadFile(path);
  // end walks the data region. Each member must start exactly where the previous one ended, so a
  // gap or an overlap fails the offset check.
  uint64_t end = header.DataStart;
  for (int32_t i = 0; i < count; ++i) {
    const TArchiveEntry& e = entries[i];
    EXPECT_EQ(uint32_t{e.FileNumber}, static_cast<uint32_t>(i + 1));
    EXPECT_TRUE(PaddedWithZeros(e.FileName)) << "entry " << i + 1;
    EXPECT_TRUE(PaddedWithZeros(e.Destination)) << "entry " << i + 1;
    EXPECT_EQ(uint32_t{offsets[i].StartOffset}, end);
    // Checked before substr, which would otherwise quietly return a shorter member for a size
    // running past the file.
    ASSERT_LE(end + e.FileSize, bytes.size()) << "entry " << i + 1 << " runs past the file";
    out->members.push_back({e.FileName, e.Destination, bytes.substr(end, e.FileSize)});
    end += e.FileSize;
  }
  // Exactly four bytes follow the last member. A longer file, such as one left over from a
  // replaced archive, fails here.
  ASSERT_EQ(bytes.size(), end + 4) << "the trailer follows the last member directly";
  EXPECT_EQ(bytes.substr(end), kTrailer);
  out->header = header;
}

// Each test gets a fresh temporary directory holding src, the tree to archive, and out.kvt beside
// it rather than inside it, so a walk of src never meets the archive.
class CreateTest : public ::testing::Test {
 protected:
  // MakeDirs runs in the body, after every member is built, so src exists before any Put.
  CreateTest() : src_(tmp_ / "src"), archive_(tmp_ / "out.kvt") { MakeDirs(src_); }

  // Creates any missing parent directories, so one call with "docs/old/d.txt" builds the nested
  // tree.
  void Put(const std::string& relative, const std::string& bytes) {
    fs::path p = fs::path(src_) / relative;
    MakeDirs(p.parent_path().string());
    WriteFile(p.string(), bytes);
  }

  // By default there is no progress callback and no report, and the engine must accept both being
  // absent.
  int32_t Create(const std::string& pattern, const ProgressFn& progress = {}, Report* report = nullptr) {
    return CreateArchive(archive_.c_str(), pattern.c_str(), progress, report);
  }

  // tmp_ must stay declared before src_ and archive_. Members are initialised in declaration
  // order, and both paths are built from tmp_ in the constructor.
  ScopedTempDir tmp_;
  std::string src_;
  std::string archive_;
};

// Progress.

TEST_F(CreateTest, ProgressReportsEachBlockOfEachFile) {
  // Sizes 0, 1024 and 1500 cover an empty file, exactly one block, and a full block followed by a
  // partial one.
  Put("empty", "");
  Put("kilo", Content(1024, 1));
  Put("more", Content(1500, 2));
  ProgressRecorder recorder;
  TArchiveHeader at_start{};
  ProgressFn record = recorder.fn();
  ProgressFn progress = [&](const char* path, const TArchiveHeader* header, int32_t index,
                            int32_t size, int32_t written) {
    // The header passed with the start call is copied out, so its announced values can be checked
    // after the creation returns.
    if (written == KVT_PROGRESS_START) at_start = *header;
    return record(path, header, index, size, written);
  };
  Report report;
  ASSERT_EQ(Create(src_ + Native("/*"), progress, &report), 3);
  // 16 header + 3 × 53 table + (0 + 1024 + 1500) data + 4 trailer = 2703.
  EXPECT_EQ(fs::file_size(archive_), 2703u);
  EXPECT_TRUE(report.problems.empty());

  const std::map<std::string, int32_t> sizes = {
      {src_ + Native("/empty"), 0}, {src_ + Native("/kilo"), 1024}, {src_ + Native("/more"), 1500}};
  // Fields are path, index, size, written and FileCount. The start call carries the archive path
  // with -1s, and the end call carries it with -2s. FileCount is 3 in every call.
  std::vector<ProgressCall> expected = {{archive_, -1, -1, -1, 3}};
  int32_t index = 0;
  for (const std::string& path : WalkFiles(src_)) {
    const int32_t size = sizes.at(path);
    // Before its data, each file is announced with written -100, its 1-based index in walk order
    // and the size the walk found.
    expected.push_back({path, ++index, size, -100, 3});
    // One call per block of at most 1024 bytes. 1500 gives 1024 then 476, and the empty file gives
    // no data call at all.
    for (int32_t left = size; left > 0; left -= 1024) expected.push_back({path, index, size, std::min(left, 1024), 3});
  }
  expected.push_back({archive_, -2, -2, -2, 3});
  EXPECT_EQ(recorder.calls, expected);
  EXPECT_EQ(uint32_t{at_start.FileCount}, 3u);
  EXPECT_EQ(uint32_t{at_start.CompressionType}, 1u);
  // 16 + 3 × 53 = 175, already known at the start call, before any data is written.
  EXPECT_EQ(uint32_t{at_start.DataStart}, 175u);
  EXPECT_EQ(uint32_t{at_start.Reserved}, 0u);

  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  EXPECT_EQ(back.ByPath(), WithoutDirectories(Snapshot(src_)));
}

// A plain C function pointer cannot capture, so RecordFromC reaches the test's vector through this
// global. It is set only around the one CreateKVT call that uses it.
std::vector<ProgressCall>* g_c_calls = nullptr;

int32_t KVT_CALL RecordFromC(const char* path, const TArchiveHeader* header, int32_t index,
                             int32_t size, int32_t written) {
  g_c_calls->push_back({path, index, size, written, header->FileCount});
  return 12345;  // not used by the engine
}

TEST_F(CreateTest, CBoundaryMakesTheSameArchiveAndCalls) {
  Put("a.txt", Content(3000, 3));
  Put("sub/b.txt", Content(10, 4));
  ProgressRecorder recorder;
  ASSERT_EQ(Create(src_ + Native("/*"), recorder.fn()), 2);
  const std::string expected = ReadFile(archive_);

  const std::string other = tmp_ / "c.kvt";
  std::vector<ProgressCall> calls;
  g_c_calls = &calls;
  // The C entry point must write the same bytes and make the same calls as CreateArchive. Only the
  // archive path in the start and end calls differs, hence the substitution in the loop below.
  EXPECT_EQ(CreateKVT(other.c_str(), (src_ + Native("/*")).c_str(), &RecordFromC), 2);
  g_c_calls = nullptr;
  EXPECT_EQ(ReadFile(other), expected);
  ASSERT_EQ(calls.size(), recorder.calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    ProgressCall want = recorder.calls[i];
    if (want.path == archive_) want.path = other;
    EXPECT_EQ(calls[i], want) << "call " << i;
  }
  // A null callback is accepted and still writes the same archive.
  EXPECT_EQ(CreateKVT((tmp_ / "d.kvt").c_str(), (src_ + Native("/*")).c_str(), nullptr), 2);
  EXPECT_EQ(ReadFile(tmp_ / "d.kvt"), expected);
}

// Forms of the filespec.

TEST_F(CreateTest, RelativeMaskSearchesTheCurrentDirectoryAndBelow) {
  Put("a.txt", "A");
  Put("b.dat", "B");
  Put("docs/c.txt", "CC");
  Put("docs/old/d.txt", "DDD");
  Put("docs/e.TXT", "E");
  Put("x.txt/inner.bin", "I");  // a directory whose name fits is entered, not taken
  ScopedCurrentDir cwd(src_);
  // Keyed by bare name. "\\" marks a file directly in the current directory, and subdirectories
  // are stored with a leading '/'.
  std::map<std::string, std::string> destinations = {
      {"a.txt", "\\"}, {"c.txt", "/docs"}, {"d.txt", "/docs/old"}};
  std::map<std::string, std::string> contents = {
      {"a.txt", "A"}, {"docs/c.txt", "CC"}, {"docs/old/d.txt", "DDD"}};
#ifdef _WIN32
  // Windows matches a to z ignoring case.
  destinations["e.TXT"] = "/docs";
  contents["docs/e.TXT"] = "E";
#endif
  // On POSIX e.TXT does not fit *.txt, so three files are taken there and four on Windows.
  ASSERT_EQ(Create("*.txt"), static_cast<int32_t>(contents.size()));
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  std::map<std::string, std::string> stored;
  // Keyed by name alone, which is unique across this tree.
  for (const Member& m : back.members) stored[m.name] = m.destination;
  EXPECT_EQ(stored, destinations);
  EXPECT_EQ(back.ByPath(), contents);
}

TEST_F(CreateTest, MaskWithDirectoryTakesWhatFitsItsFileNamePart) {
  Put("a.txt", "1");
  Put("ab.txt", "22");
  Put("b.log", "333");
  Put("sub/c.txt", "4444");
  Put("sub/deep/d.txt", "55555");
  struct Case {
    std::string pattern;
    std::map<std::string, std::string> members;
  };
  const Case cases[] = {
      {src_ + Native("/*"), WithoutDirectories(Snapshot(src_))},
      {src_ + Native("/*.*"), WithoutDirectories(Snapshot(src_))},
      {src_ + Native("/?.txt"), {{"a.txt", "1"}, {"sub/c.txt", "4444"}, {"sub/deep/d.txt", "55555"}}},
      {src_ + Native("/*.log"), {{"b.log", "333"}}},
      {src_ + Native("/sub/*"), {{"c.txt", "4444"}, {"deep/d.txt", "55555"}}},
      // A doubled separator before the mask is one separator.
      {src_ + Native("/sub//*"), {{"c.txt", "4444"}, {"deep/d.txt", "55555"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Every case writes the same archive_, replacing the previous case's archive.
    ASSERT_EQ(Create(c.pattern), static_cast<int32_t>(c.members.size()));
    ReadBack back;
    ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
    EXPECT_EQ(back.ByPath(), c.members);
  }
}

TEST_F(CreateTest, PlainFileNameTakesEveryFileOfThatNameBelowTheCurrentDirectory) {
  Put("readme.txt", "top");
  Put("docs/readme.txt", "docs");
  Put("docs/old/readme.txt", "old");
  // readme.txt.bak and xreadme.txt show that a plain name must equal the whole file name, not just
  // a prefix or a suffix of it.
  Put("readme.txt.bak", "bak");
  Put("other/xreadme.txt", "x");
  std::map<std::string, std::string> expected = {
      {"readme.txt", "top"}, {"docs/readme.txt", "docs"}, {"docs/old/readme.txt", "old"}};
#ifdef _WIN32
  // One directory cannot hold both spellings here; the name is equal
  // ignoring case, so it is taken.
  Put("other/README.TXT", "upper");
  expected["other/README.TXT"] = "upper";
#else
  // On POSIX the upper-case spelling sits beside readme.txt and is not taken, because names are
  // compared with case.
  Put("README.TXT", "upper");
#endif
  ScopedCurrentDir cwd(src_);
  ASSERT_EQ(Create("readme.txt"), static_cast<int32_t>(expected.size()));
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  EXPECT_EQ(back.ByPath(), expected);
}

TEST_F(CreateTest, NothingTakenWritesNothingAndCallsNothing) {
  Put("a.txt", "A");
  Put("sub/b.txt", "B");
  // Two nested empty directories beside one, so the walk descends and still finds no file.
  MakeDirs(tmp_ / "hollow/e1/e2");
  MakeDirs(tmp_ / "hollow/e3");
  const std::string patterns[] = {
      src_ + Native("/a.txt"),            // a directory part without wildcard selects nothing
      src_ + Native("/*.none"),           // nothing fits
      tmp_ / "hollow/*",          // only empty directories
      tmp_ / "missing/*",         // no such directory
  };
  for (const std::string& pattern : patterns) {
    ProgressRecorder recorder;
    Report report;
    EXPECT_EQ(Create(pattern, recorder.fn(), &report), 0) << pattern;
    EXPECT_TRUE(recorder.calls.empty()) << pattern;
    EXPECT_EQ(report.failure.kind, ProblemKind::kNone) << pattern;
    // With nothing to store, not even an archive of just a header and trailer is written.
    EXPECT_FALSE(Exists(archive_)) << pattern;
  }
  // An existing archive is left as it was.
  WriteFile(archive_, "previous archive");
  for (const std::string& pattern : patterns) EXPECT_EQ(Create(pattern), 0) << pattern;
  EXPECT_EQ(ReadFile(archive_), "previous archive");
  // Neither a temporary file nor a partial archive is left beside the previous one.
  EXPECT_EQ(NamesIn(tmp_.path()), (std::set<std::string>{"src", "hollow", "out.kvt"}));
}

TEST_F(CreateTest, ExistingArchiveIsReplacedWhenFilesAreFound) {
  Put("a.txt", Content(5000, 9));
  WriteFile(archive_, std::string(100000, 'z'));  // longer than the new archive
  // ReadArchive requires the trailer to end the file, so any tail left over from the 100000 bytes
  // would fail.
  ASSERT_EQ(Create(src_ + Native("/*")), 1);
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  EXPECT_EQ(back.ByPath(), WithoutDirectories(Snapshot(src_)));
  EXPECT_EQ(NamesIn(tmp_.path()), (std::set<std::string>{"src", "out.kvt"})) << "no temporary remains";
}

TEST_F(CreateTest, ArchiveReadsBackAndExtractsByteForByte) {
  std::string every_byte;
  // All 256 byte values, so any newline or text-mode translation on the way shows as a mismatch.
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  Put("bytes.bin", every_byte);
  Put("empty", "");
  // 300 KiB + 17 bytes ends in a partial block.
  Put("big.dat", Content(300 * 1024 + 17, 5));
  Put("docs/readme.txt", "read me\r\n");
  Put("docs/old/notes.txt", Content(4096, 6));
  // The name is exactly 29 characters, the longest NamesAndDirectoriesMustFitTheirFields accepts.
  Put("docs/old/twenty_nine_characters_long.x", "29");
  // A name starting with a dot is taken like any other.
  Put("z/.hidden", "hidden");
  ProgressRecorder recorder;
  const int32_t count = Create(src_ + Native("/*"), recorder.fn());
  ASSERT_EQ(count, 7);
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  EXPECT_EQ(back.ByPath(), WithoutDirectories(Snapshot(src_)));

  // The members come in the walk's order.
  std::vector<std::string> walk_order;
  // size + 1 drops the base and its separator. Forward slashes make Windows paths comparable with
  // RelPath.
  for (const std::string& p : WalkFiles(src_)) walk_order.push_back(ToForwardSlashes(p.substr(src_.size() + 1)));
  std::vector<std::string> member_order;
  for (const Member& m : back.members) member_order.push_back(m.RelPath());
  EXPECT_EQ(member_order, walk_order);

  const std::string target = tmp_ / "target";
  // ExtractKVT returns the number of members it extracted.
  EXPECT_EQ(ExtractKVT(archive_.c_str(), target.c_str(), nullptr), count);
  EXPECT_EQ(WithoutDirectories(Snapshot(target)), WithoutDirectories(Snapshot(src_)));
}

// Limits of the format: refused before anything is written.

class CreateLimitTest : public CreateTest {
 protected:
  // Each refusal must leave this previous archive byte for byte as it was. src already exists,
  // made by CreateTest's constructor.
  void SetUp() override { WriteFile(archive_, "previous archive"); }

  // The call failed with code, naming path, and left everything as it was.
  void ExpectRefused(const std::string& pattern, int32_t code, ProblemKind kind, const std::string& path) {
    ProgressRecorder recorder;
    Report report;
    EXPECT_EQ(Create(pattern, recorder.fn(), &report), code);
    EXPECT_EQ(report.failure.kind, kind);
    EXPECT_EQ(report.failure.path, path);
    EXPECT_TRUE(recorder.calls.empty()) << "no progress before a refusal";
    EXPECT_EQ(ReadFile(archive_), "previous archive");
    // No temporary file is left either, since only src and the previous archive may remain.
    EXPECT_EQ(NamesIn(tmp_.path()), (std::set<std::string>{"src", "out.kvt"}));
  }
};

TEST_F(CreateLimitTest, AtMost2048Files) {
  // Exactly 2048 files, the most the format allows, is still accepted.
  for (int i = 0; i < 2048; ++i) Put(Numbered("f", i), std::to_string(i));
  ASSERT_EQ(Create(src_ + Native("/*")), 2048);
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  EXPECT_EQ(uint32_t{back.header.FileCount}, 2048u);
  EXPECT_EQ(back.ByPath(), WithoutDirectories(Snapshot(src_)));

  WriteFile(archive_, "previous archive");
  // A 2049th file. Whichever file the walk meets last, order[2048], is the one the refusal must
  // name.
  Put("f2048", "one too many");
  const std::vector<std::string> order = WalkFiles(src_);
  ASSERT_EQ(order.size(), 2049u);
  ExpectRefused(src_ + Native("/*"), KVT_ERR_TOO_MANY_FILES, ProblemKind::kTooManyFiles, order[2048]);
}

TEST_F(CreateLimitTest, NamesAndDirectoriesMustFitTheirFields) {
  struct Case {
    std::string relative;      // file below src
    std::string destination;   // expected stored directory, empty when refused
    ProblemKind kind = ProblemKind::kNone;
  };
  // A 29-character name fits and a 30-character name does not.
  const std::string name29(29, 'n'), name30(30, 'n');
  // The stored directory, leading '/' included, allows 14 characters. "/abcdefghijklm" and
  // "/abcdef/ghijkl" are 14 each, while one more letter makes 15 and is refused. The last case
  // shows that a name is checked below a subdirectory too.
  const Case cases[] = {
      {name29, "\\"},
      {name30, "", ProblemKind::kNameTooLong},
      {"abcdefghijklm/f", "/abcdefghijklm"},  // 14 characters stored
      {"abcdefghijklmn/f", "", ProblemKind::kDirectoryTooLong},
      {"abcdef/ghijkl/f", "/abcdef/ghijkl"},
      {"abcdef/ghijklm/f", "", ProblemKind::kDirectoryTooLong},
      {"ok/" + name30, "", ProblemKind::kNameTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    // Each case starts from an empty tree and the previous archive, because ExpectRefused checks
    // both the archive and the directory listing.
    fs::remove_all(src_);
    MakeDirs(src_);
    WriteFile(archive_, "previous archive");
    Put("small", "s");  // a file that fits beside the one that may not
    Put(c.relative, "data");
    if (c.kind != ProblemKind::kNone) {
      // Both kinds share KVT_ERR_NAME_TOO_LONG and differ only in the report's kind.
      ExpectRefused(src_ + Native("/*"), KVT_ERR_NAME_TOO_LONG, c.kind, src_ + Native("/" + c.relative));
      continue;
    }
    ASSERT_EQ(Create(src_ + Native("/*")), 2);
    ReadBack back;
    ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
    EXPECT_EQ(back.ByPath(), WithoutDirectories(Snapshot(src_)));
    for (const Member& m : back.members) {
      if (m.name != "small") {
        EXPECT_EQ(m.destination, c.destination);
      }
    }
  }
}

// Extends an empty file to size without writing its data, so sizes near 2^31 need no real content.
void MakeSparse(const std::string& path, uint64_t size) {
  WriteFile(path, "");
  std::error_code ec;
  fs::resize_file(path, size, ec);
  // A fatal failure here returns only from the helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_FALSE(ec) << path << ": " << ec.message();
}

TEST_F(CreateLimitTest, FilesAndArchiveStayBelow2GiB) {
  Put("small", "s");
  ASSERT_NO_FATAL_FAILURE(MakeSparse(src_ + Native("/huge"), k2G));
  {
    SCOPED_TRACE("a file of 2^31 bytes");
    // A single file of exactly 2^31 bytes is refused as too large on its own, before the archive's
    // size is even considered.
    ExpectRefused(src_ + Native("/*"), KVT_ERR_TOO_LARGE, ProblemKind::kFileTooLarge, src_ + Native("/huge"));
  }
  // Alone, a file of 2^31 - 73 bytes makes an archive of exactly 2^31 bytes:
  // 16 + 53 + size + 4.
  fs::remove_all(src_);
  MakeDirs(src_);
  ASSERT_NO_FATAL_FAILURE(MakeSparse(src_ + Native("/edge"), k2G - 73));
  {
    SCOPED_TRACE("an archive of exactly 2^31 bytes");
    ExpectRefused(src_ + Native("/*"), KVT_ERR_TOO_LARGE, ProblemKind::kArchiveTooLarge, src_ + Native("/edge"));
  }
  // Two files of 1 GiB: the one found second tips the archive over.
  fs::remove_all(src_);
  MakeDirs(src_);
  ASSERT_NO_FATAL_FAILURE(MakeSparse(src_ + Native("/half1"), k2G / 2));
  ASSERT_NO_FATAL_FAILURE(MakeSparse(src_ + Native("/half2"), k2G / 2));
  {
    SCOPED_TRACE("two halves");
    // 16 + 2 × 53 + 2^31 + 4 exceeds the limit. The walk's second file is the one that tips the
    // total over, whichever half that is.
    ExpectRefused(src_ + Native("/*"), KVT_ERR_TOO_LARGE, ProblemKind::kArchiveTooLarge, WalkFiles(src_)[1]);
  }
}

TEST_F(CreateLimitTest, EmptyArchiveNameIsRefusedOnlyWhenFilesAreFound) {
  Put("a", "a");
  Report report;
  // An empty archive name is refused only once files are found. With *.none the same empty name
  // returns 0.
  EXPECT_EQ(CreateArchive("", (src_ + Native("/*")).c_str(), {}, &report), KVT_ERR_CREATE);
  EXPECT_EQ(report.failure.kind, ProblemKind::kArchiveNameEmpty);
  EXPECT_EQ(CreateKVT("", (src_ + Native("/*")).c_str(), nullptr), KVT_ERR_CREATE);
  EXPECT_EQ(CreateArchive("", (src_ + Native("/*.none")).c_str(), {}, nullptr), 0);
  EXPECT_EQ(ReadFile(archive_), "previous archive");
  EXPECT_EQ(NamesIn(tmp_.path()), (std::set<std::string>{"src", "out.kvt"}));
}

// The limits as the file list applies them to what a walk finds, with sizes
// no disk has to hold and either platform's rules.

// A tree of one directory, /d, that lists entries.
MemoryTree OneDirectory(std::vector<TSearchRec> entries) {
  MemoryTree tree;
  tree.Add("/d/", std::move(entries));
  return tree;
}

// Walks base in tree with the file list that a creation from pattern would
// use.
std::vector<FoundFile> Found(const std::string& base, const std::string& pattern, MemoryTree tree,
                             const PathRules& rules, Problem* breach = nullptr,
                             platform::FileId exclude = {}) {
  // Runs the FileList that creation uses over an in-memory tree, so sizes near 2^31, Windows paths
  // and either set of rules can be tested on any platform.
  FileList list(base, pattern, exclude, rules);
  SearchRecursive(
      base, [&](const std::string& path, const TSearchRec& e) { return list.AddFoundFile(path, e); },
      rules, tree.Enumerator());
  if (breach) *breach = list.breach();
  return list.files();
}

TEST(FileListTest, ArchiveSizeLimitIsCountedWithHeaderEntriesAndTrailer) {
  Problem breach;
  // 16 + 53 + size + 4 = 2^31 - 1: fits; one byte more reaches 2^31.
  std::vector<FoundFile> found =
      Found("/d", "/d/*", OneDirectory({MemoryTree::File("f", k2G - 74)}), PosixRules(), &breach);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(uint32_t{found[0].entry.FileSize}, k2G - 74);
  EXPECT_EQ(breach.kind, ProblemKind::kNone);
  found = Found("/d", "/d/*", OneDirectory({MemoryTree::File("f", k2G - 73)}), PosixRules(), &breach);
  // Here the breach leaves files() empty, so nothing is partly taken.
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(breach.kind, ProblemKind::kArchiveTooLarge);
  EXPECT_EQ(breach.path, "/d/f");
  // Two files: 16 + 2 x 53 + sizes + 4.
  found = Found("/d", "/d/*",
                OneDirectory({MemoryTree::File("a", 1000), MemoryTree::File("b", k2G - 126 - 1000 - 1)}),
                PosixRules(), &breach);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(breach.kind, ProblemKind::kNone);
  found = Found("/d", "/d/*",
                OneDirectory({MemoryTree::File("a", 1000), MemoryTree::File("b", k2G - 126 - 1000)}),
                PosixRules(), &breach);
  EXPECT_EQ(breach.kind, ProblemKind::kArchiveTooLarge);
  EXPECT_EQ(breach.path, "/d/b");
  // Sizes that a 32-bit count would wrap still count in full.
  Found("/d", "/d/*", OneDirectory({MemoryTree::File("wrap", (uint64_t{1} << 32) + 5)}), PosixRules(),
        &breach);
  EXPECT_EQ(breach.kind, ProblemKind::kFileTooLarge);
}

TEST(FileListTest, DestinationsRelativeToTheBaseUnderBothRules) {
  // A root as the base stores its subdirectories without a leading separator.
  MemoryTree root;
  root.Add("/", {MemoryTree::File("a.txt", 1), MemoryTree::Dir("docs")});
  root.Add("/docs/", {MemoryTree::File("b.txt", 2)});
  std::vector<FoundFile> found = Found("/", "/*.txt", root, PosixRules());
  ASSERT_EQ(found.size(), 2u);
  // A file in the root itself is stored with "\\", the same mark as a file in any base.
  EXPECT_STREQ(found[0].entry.Destination, "\\");
  EXPECT_STREQ(found[1].entry.Destination, "docs");
  EXPECT_EQ(found[1].path, "/docs/b.txt");

  // Windows rules: backslash paths, forward slashes stored, masks and plain
  // names matched ignoring case.
  MemoryTree tree;
  tree.Add("C:\\Data\\", {MemoryTree::File("a.txt", 1), MemoryTree::File("B.Txt", 2),
                          MemoryTree::File("c.doc", 3), MemoryTree::Dir("Docs")});
  tree.Add("C:\\Data\\Docs\\", {MemoryTree::Dir("Old"), MemoryTree::File("d.TXT", 5)});
  tree.Add("C:\\Data\\Docs\\Old\\", {MemoryTree::File("README.TXT", 4)});
  found = Found("C:\\Data", "C:\\Data\\*.TXT", tree, WindowsRules());
  std::vector<std::pair<std::string, std::string>> stored;
  for (const FoundFile& f : found) stored.emplace_back(f.entry.FileName, f.entry.Destination);
  // c.doc does not fit the mask. README.TXT comes before d.TXT because Docs lists Old first and
  // the walk enters a subdirectory where it meets it.
  EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{
                        {"a.txt", "\\"}, {"B.Txt", "\\"}, {"README.TXT", "/Docs/Old"}, {"d.TXT", "/Docs"}}));
  for (size_t i = 0; i < found.size(); ++i) {
    // Numbers run 1, 2, 3 ... in the order files are taken.
    EXPECT_EQ(uint32_t{found[i].entry.FileNumber}, i + 1);
    // found[i].path keeps the backslash separators of the Windows rules.
    EXPECT_NE(found[i].path.find('\\'), std::string::npos);
  }

  found = Found("C:\\Data", "readme.txt", tree, WindowsRules());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, "C:\\Data\\Docs\\Old\\README.TXT");
  // Under POSIX rules the same lookup finds nothing.
  EXPECT_TRUE(Found("C:\\Data", "readme.txt", tree, PosixRules()).empty());

  MemoryTree drive;
  drive.Add("C:\\", {MemoryTree::File("x", 1), MemoryTree::Dir("docs")});
  drive.Add("C:\\docs\\", {MemoryTree::File("y", 2)});
  // A drive root as the base behaves like "/": "\\" for its own files and no leading separator for
  // its subdirectories.
  found = Found("C:\\", "C:\\*.*", drive, WindowsRules());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_STREQ(found[0].entry.Destination, "\\");
  EXPECT_STREQ(found[1].entry.Destination, "docs");
}

TEST(FileListTest, TheFirstFileThatDoesNotFitIsTheOneNamed) {
  const std::string name30(30, 'n');
  const TSearchRec ok = MemoryTree::File("ok", 1), big = MemoryTree::File("big", k2G),
                   long_name = MemoryTree::File(name30, 1),
                   deep = MemoryTree::Dir("directory_too_long");
  struct Case {
    std::vector<TSearchRec> in_d;  // what /d lists; deep lists one file, f
    int32_t code;
    ProblemKind kind;
    std::string path;
  };
  // Only the first breach the walk meets is kept, and later ones do not replace it. In the third
  // case deep is listed first, and its file f is the first that fails. The path names that file,
  // not the directory.
  const Case cases[] = {
      {{ok, big, long_name, deep}, KVT_ERR_TOO_LARGE, ProblemKind::kFileTooLarge, "/d/big"},
      {{long_name, big, deep}, KVT_ERR_NAME_TOO_LONG, ProblemKind::kNameTooLong, "/d/" + name30},
      {{deep, long_name, big},
       KVT_ERR_NAME_TOO_LONG, ProblemKind::kDirectoryTooLong, "/d/directory_too_long/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MemoryTree tree = OneDirectory(c.in_d);
    tree.Add("/d/directory_too_long/", {MemoryTree::File("f", 1)});
    FileList list("/d", "/d/*", {}, PosixRules());
    SearchRecursive(
        "/d", [&](const std::string& path, const TSearchRec& e) { return list.AddFoundFile(path, e); },
        PosixRules(), tree.Enumerator());
    // breach_code gives the code creation would return for the breach kind.
    EXPECT_EQ(list.breach_code(), c.code);
    EXPECT_EQ(list.breach().kind, c.kind);
    EXPECT_EQ(list.breach().path, c.path);
  }
}

TEST(FileListTest, TheExcludedFileIsNeverTaken) {
  TSearchRec self = MemoryTree::File("out.kvt", 100);
  // The two ids differ only in their second field. Exclusion is by id, not by name.
  self.id = platform::FileId{7, 42, true};
  TSearchRec other = MemoryTree::File("other", 5);
  other.id = platform::FileId{7, 43, true};
  std::vector<FoundFile> found =
      Found("/d", "/d/*", OneDirectory({self, other}), PosixRules(), nullptr, self.id);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, "/d/other");
  // The excluded file takes no number, so the other file is numbered 1.
  EXPECT_EQ(uint32_t{found[0].entry.FileNumber}, 1u);
}

// What is written is what was read.

std::map<std::string, int32_t> MemberCalls(const std::vector<ProgressCall>& calls) {
  // Maps each announced file to the index its announcement carried. A path announced twice keeps
  // its last index.
  std::map<std::string, int32_t> index_by_path;
  for (const ProgressCall& c : calls)
    if (c.written == KVT_PROGRESS_MEMBER) index_by_path[c.path] = c.index;
  return index_by_path;
}

TEST_F(CreateTest, FileRemovedDuringCreationIsLeftOut) {
  Put("a", Content(700, 1));
  Put("b", Content(900, 2));
  Put("c", Content(1100, 3));
  Put("sub/d", Content(50, 4));
  const std::string removed = src_ + Native("/b");
  ProgressRecorder recorder;
  ProgressFn record = recorder.fn();
  ProgressFn progress = [&](const char* path, const TArchiveHeader* header, int32_t index,
                            int32_t size, int32_t written) {
    // Removed at the start call, after the walk has listed b and before it is opened for copying.
    if (written == KVT_PROGRESS_START) fs::remove(removed);
    return record(path, header, index, size, written);
  };
  Report report;
  ASSERT_EQ(Create(src_ + Native("/*"), progress, &report), 3);
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  EXPECT_EQ(uint32_t{back.header.FileCount}, 3u);
  // Snapshot is taken after the removal, so it holds only a, c and sub/d.
  EXPECT_EQ(back.ByPath(), WithoutDirectories(Snapshot(src_)));
  EXPECT_EQ(uint32_t{report.header.FileCount}, 3u);
  // The report's header counts the three files stored: 16 + 3 × 53 = 175.
  EXPECT_EQ(uint32_t{report.header.DataStart}, 16u + 3 * 53);

  // The before-member calls number the files as they are stored: the file
  // after the removed one takes its place, as in the archive's table.
  std::map<std::string, int32_t> indices = MemberCalls(recorder.calls);
  EXPECT_EQ(indices.count(removed), 0u);
  std::set<int32_t> used;
  for (const auto& [path, index] : indices) used.insert(index);
  EXPECT_EQ(used, (std::set<int32_t>{1, 2, 3}));
  for (size_t k = 0; k < back.members.size(); ++k) {
    // Appended, not "/" + ...: g++ 12 at -O3 warns falsely (-Wrestrict) there.
    std::string relative = "/";
    relative.append(back.members[k].RelPath());
    // Each stored member's announcement must carry its position in the archive's table.
    EXPECT_EQ(indices[src_ + Native(relative)], static_cast<int32_t>(k + 1)) << relative;
  }
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].kind, ProblemKind::kSourceOpenFailed);
  // The removal is reported as a failure to open the source, naming b, while the creation still
  // succeeds.
  EXPECT_EQ(report.problems[0].path, removed);
}

TEST_F(CreateTest, FilesThatShrinkAreStoredAsReadAndFilesThatGrowAsTheyWereWhenOpened) {
  const std::string grows = src_ + Native("/grows"), shrinks = src_ + Native("/shrinks"), steady = src_ + Native("/steady");
  // Large enough that its data are still being copied after the file is
  // announced: it grows while it is open.
  Put("grows", Content(300000, 1));
  Put("shrinks", Content(3000, 2));
  Put("steady", Content(2048, 3));
  // The original 300000 bytes followed by 4000 more, so the file's start is unchanged.
  const std::string grown = Content(300000, 1) + Content(4000, 7);
  ProgressRecorder recorder;
  ProgressFn record = recorder.fn();
  ProgressFn progress = [&](const char* path, const TArchiveHeader* header, int32_t index,
                            int32_t size, int32_t written) {
    // Shrunk before it is opened; grown while it is open.
    if (written == KVT_PROGRESS_START) {
      std::error_code ec;
      // Cut to 100 bytes after the walk recorded 3000.
      fs::resize_file(shrinks, 100, ec);
      EXPECT_FALSE(ec) << ec.message();
    }
    if (written == KVT_PROGRESS_MEMBER && path == grows) WriteFile(grows, grown);
    return record(path, header, index, size, written);
  };
  Report report;
  ASSERT_EQ(Create(src_ + Native("/*"), progress, &report), 3);
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  // grows keeps the 300000 bytes it held when opened. shrinks keeps the 100 bytes it had left.
  const std::map<std::string, std::string> expected = {
      {"grows", Content(300000, 1)}, {"shrinks", Content(3000, 2).substr(0, 100)}, {"steady", Content(2048, 3)}};
  EXPECT_EQ(back.ByPath(), expected);

  // The data calls count what was copied; the before-member call announces
  // the size the walk found.
  std::map<std::string, int64_t> written_sum;
  for (const ProgressCall& c : recorder.calls) {
    if (c.written == KVT_PROGRESS_MEMBER) {
      // An announcement always carries the size the walk found, even when the file has changed
      // since.
      const int32_t walked = c.path == grows ? 300000 : c.path == shrinks ? 3000 : 2048;
      EXPECT_EQ(c.size, walked) << c.path;
    } else if (c.written >= 0) {
      // Data calls count the bytes actually copied, at most one 1024-byte block each.
      EXPECT_LE(c.written, 1024);
      written_sum[c.path] += c.written;
    }
  }
  EXPECT_EQ(written_sum[grows], 300000);
  EXPECT_EQ(written_sum[shrinks], 100);
  EXPECT_EQ(written_sum[steady], 2048);

  // At most the bytes the file held when it was opened are copied; either
  // change is named.
  std::map<std::string, std::tuple<ProblemKind, uint64_t, uint64_t>> changed;
  for (const Problem& p : report.problems) changed[p.path] = {p.kind, p.expected, p.actual};
  EXPECT_EQ(changed, (std::map<std::string, std::tuple<ProblemKind, uint64_t, uint64_t>>{
                         {grows, {ProblemKind::kSourceGrew, 300000, 300000}},
                         {shrinks, {ProblemKind::kSourceChanged, 3000, 100}}}));
}

TEST_F(CreateTest, NoArchiveWhenNoFileCanBeStored) {
  Put("a", "a");
  Put("sub/b", "b");
  WriteFile(archive_, "previous archive");
  // Removes every file at the start call, so the walk has found them but none can be opened.
  ProgressFn remove_all = [&](const char*, const TArchiveHeader*, int32_t, int32_t, int32_t written) {
    if (written == KVT_PROGRESS_START) {
      fs::remove(src_ + Native("/a"));
      fs::remove(src_ + Native("/sub/b"));
    }
    return 0;
  };
  Report report;
  EXPECT_EQ(Create(src_ + Native("/*"), remove_all, &report), 0);
  // One problem per removed file.
  EXPECT_EQ(report.problems.size(), 2u);
  EXPECT_EQ(ReadFile(archive_), "previous archive");
  EXPECT_EQ(NamesIn(tmp_.path()), (std::set<std::string>{"src", "out.kvt"}));

  // A second run with no previous archive: still nothing is created and no temporary remains.
  fs::remove(archive_);
  Put("a", "a");
  EXPECT_EQ(Create(src_ + Native("/*"), remove_all), 0);
  EXPECT_FALSE(Exists(archive_));
  EXPECT_EQ(NamesIn(tmp_.path()), std::set<std::string>{"src"});
}

#ifndef _WIN32
// Symbolic links and FIFOs are POSIX file types; the Windows walk's reparse
// points are covered by win32_rules_test.cc.
TEST_F(CreateTest, LinksAreStoredByTheirTargetsAndNeverEntered) {
  Put("real/data", Content(777, 1));
  ASSERT_EQ(::symlink("real/data", (src_ + Native("/alias")).c_str()), 0);
  ASSERT_EQ(::symlink("real", (src_ + Native("/dirlink")).c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (src_ + Native("/dangling")).c_str()), 0);
  Report report;
  // real/data and alias are stored. dirlink is not entered and dangling cannot be opened.
  ASSERT_EQ(Create(src_ + Native("/*"), {}, &report), 2);
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  EXPECT_EQ(back.ByPath(), (std::map<std::string, std::string>{{"real/data", Content(777, 1)},
                                                               {"alias", Content(777, 1)}}));
  // The dangling link cannot be opened; the link to a directory is named as
  // not followed (sorted by path).
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_EQ(report.problems[0].kind, ProblemKind::kSourceOpenFailed);
  EXPECT_EQ(report.problems[0].path, src_ + Native("/dangling"));
  EXPECT_EQ(report.problems[1].kind, ProblemKind::kDirectoryLinkSkipped);
  EXPECT_EQ(report.problems[1].path, src_ + Native("/dirlink"));
}

TEST_F(CreateTest, FifoIsLeftOutWithoutBlocking) {
  Put("a", "aaa");
  ASSERT_EQ(::mkfifo((src_ + Native("/pipe")).c_str(), 0644), 0);
  Report report;
  ProgressRecorder recorder;
  {
    test::Deadline deadline(30);  // the creation must not block on the FIFO
    ASSERT_EQ(Create(src_ + Native("/*"), recorder.fn(), &report), 1);
  }
  ReadBack back;
  ASSERT_NO_FATAL_FAILURE(ReadArchive(archive_, &back));
  EXPECT_EQ(back.ByPath(), (std::map<std::string, std::string>{{"a", "aaa"}}));
  // The FIFO is not even announced, so it is rejected before any member call.
  EXPECT_EQ(MemberCalls(recorder.calls).count(src_ + Native("/pipe")), 0u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].kind, ProblemKind::kSourceNotRegular);
  EXPECT_EQ(report.problems[0].path, src_ + Native("/pipe"));
}

#endif  // !_WIN32

TEST_F(CreateTest, ArchiveInsideTheTreeIsNotItsOwnMember) {
  Put("a.txt", "A");
  Put("sub/b.txt", "BB");
  const std::string inside = src_ + Native("/out.kvt");
  // Named relatively from inside, walked by an absolute filespec.
  ScopedCurrentDir cwd(src_ + Native("/sub"));
  // From src/sub, "../out.kvt" names src/out.kvt, inside the walked tree. On runs 2 and 3 that
  // archive already exists when the walk runs, and it must still never become a member.
  const std::string relative = "../out.kvt";
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(CreateArchive(relative.c_str(), (src_ + Native("/*")).c_str(), {}, nullptr), 2);
    ReadBack back;
    ASSERT_NO_FATAL_FAILURE(ReadArchive(inside, &back));
    EXPECT_EQ(back.ByPath(),
              (std::map<std::string, std::string>{{"a.txt", "A"}, {"sub/b.txt", "BB"}}));
  }
  // No temporary remains inside the tree beside the archive.
  EXPECT_EQ(NamesIn(src_), (std::set<std::string>{"a.txt", "sub", "out.kvt"}));
}

TEST_F(CreateTest, FailureToCreateLeavesEverythingAsItWas) {
  Put("a", "a");
  Report report;
  ProgressRecorder recorder;
  // The parent directory does not exist, so the archive cannot be created.
  const std::string no_dir = tmp_ / "missing/out.kvt";
  EXPECT_EQ(CreateArchive(no_dir.c_str(), (src_ + Native("/*")).c_str(), recorder.fn(), &report), KVT_ERR_CREATE);
  EXPECT_EQ(report.failure.kind, ProblemKind::kArchiveCreate);
  EXPECT_EQ(report.failure.path, no_dir);
  EXPECT_TRUE(recorder.calls.empty());

  MakeDirs(tmp_ / "isdir");
  WriteFile(tmp_ / "isdir/keep", "keep");
  report = Report();
  // The archive name is an existing directory. Its contents must survive, and no progress call may
  // be made.
  EXPECT_EQ(CreateArchive((tmp_ / "isdir").c_str(), (src_ + Native("/*")).c_str(), recorder.fn(), &report),
            KVT_ERR_CREATE);
  EXPECT_EQ(report.failure.kind, ProblemKind::kArchiveCreate);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_TRUE(fs::is_directory(tmp_ / "isdir"));
  EXPECT_EQ(ReadFile(tmp_ / "isdir/keep"), "keep");
  EXPECT_EQ(NamesIn(tmp_ / "isdir"), std::set<std::string>{"keep"});
  EXPECT_EQ(NamesIn(tmp_.path()), (std::set<std::string>{"src", "isdir"}));
}

#ifndef _WIN32
TEST_F(CreateTest, PermissionBitsOfAnExistingArchiveAreKept) {
  Put("a", "a");
  WriteFile(archive_, "previous");
  ASSERT_EQ(::chmod(archive_.c_str(), 0604), 0);
  ASSERT_EQ(Create(src_ + Native("/*")), 1);
  // 16 + 53 + 1 + 4 = 74.
  EXPECT_EQ(fs::file_size(archive_), 16u + 53 + 1 + 4);
  struct stat st;
  ASSERT_EQ(::stat(archive_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // A new archive: 0666 reduced by the umask.
  fs::remove(archive_);
  // 0666 with umask 027 gives 0640.
  mode_t saved = ::umask(027);
  int32_t result = Create(src_ + Native("/*"));
  ::umask(saved);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(::stat(archive_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

#endif  // !_WIN32: permission bits and the umask are POSIX's

TEST_F(CreateTest, RepeatedAndNestedCreationsGiveIdenticalArchives) {
  Put("a", Content(2500, 1));
  Put("sub/b", Content(10, 2));
  Put("sub/deeper/c", "");
  const std::string other_src = tmp_ / "other";
  MakeDirs(other_src + Native("/x"));
  WriteFile(other_src + Native("/x/y.txt"), Content(4000, 3));
  WriteFile(other_src + Native("/z.txt"), "zz");

  const std::string first = tmp_ / "first.kvt", second = tmp_ / "second.kvt";
  const std::string other_alone = tmp_ / "other_alone.kvt", other_nested = tmp_ / "other_nested.kvt";
  ASSERT_EQ(CreateArchive(first.c_str(), (src_ + Native("/*")).c_str(), {}, nullptr), 3);
  ASSERT_EQ(CreateArchive(second.c_str(), (src_ + Native("/*")).c_str(), {}, nullptr), 3);
  // Two runs over one tree must give the same bytes, so nothing in the archive may vary between
  // runs.
  EXPECT_EQ(ReadFile(first), ReadFile(second));
  ASSERT_EQ(CreateArchive(other_alone.c_str(), (other_src + Native("/*.txt")).c_str(), {}, nullptr), 2);

  // A creation started from inside another one's callbacks disturbs neither.
  int32_t nested_result = -1;
  ProgressFn nest = [&](const char*, const TArchiveHeader*, int32_t index, int32_t, int32_t written) {
    // Starts at the announcement of the second file, while the outer creation is between members.
    if (written == KVT_PROGRESS_MEMBER && index == 2)
      nested_result = CreateArchive(other_nested.c_str(), (other_src + Native("/*.txt")).c_str(), {}, nullptr);
    return 0;
  };
  ASSERT_EQ(CreateArchive(archive_.c_str(), (src_ + Native("/*")).c_str(), nest, nullptr), 3);
  EXPECT_EQ(nested_result, 2);
  // The outer archive matches a creation with no nesting, and the nested one matches other_alone.
  EXPECT_EQ(ReadFile(archive_), ReadFile(first));
  EXPECT_EQ(ReadFile(other_nested), ReadFile(other_alone));
}

// Creations on several threads at once, from one tree into archives of their
// own, each write the whole archive that one creation alone writes: the
// engine keeps no state between calls or across threads.
TEST_F(CreateTest, CreationsOnManyThreadsAtOnceEachWriteTheWholeArchive) {
  Put("a", Content(2500, 1));
  Put("sub/b", Content(300 * 1024, 2));  // large enough to be copied file to file
  Put("sub/deeper/c", "");
  const std::string alone = tmp_ / "alone.kvt";
  ASSERT_EQ(CreateArchive(alone.c_str(), (src_ + Native("/*")).c_str(), {}, nullptr), 3);
  const std::string expected = ReadFile(alone);

  constexpr int kThreads = 6, kRounds = 4;
  std::vector<std::string> archives;
  // Every thread and round writes its own archive, so no two creations share an output.
  for (int i = 0; i < kThreads * kRounds; ++i) archives.push_back(tmp_ / (Numbered("t", i) + ".kvt"));
  std::vector<int32_t> results(archives.size(), -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop variable changes before the thread reads it. Each
    // thread writes only its own elements of results.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const size_t i = static_cast<size_t>(t * kRounds + round);
        results[i] = CreateArchive(archives[i].c_str(), (src_ + Native("/*")).c_str(), {}, nullptr);
      }
    });
  }
  for (std::thread& t : threads) t.join();

  std::set<std::string> names = {"src", "alone.kvt"};
  for (size_t i = 0; i < archives.size(); ++i) {
    EXPECT_EQ(results[i], 3) << archives[i];
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print two archives of over 300
    // KiB.
    EXPECT_TRUE(ReadFile(archives[i]) == expected) << archives[i];
    names.insert(fs::path(archives[i]).filename().string());
  }
  // Only the expected archives may remain, so no creation left a temporary file behind.
  EXPECT_EQ(NamesIn(tmp_.path()), names) << "no temporary remains";
}

}  // namespace
}  // namespace kvt
