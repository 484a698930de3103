// Extraction: where members land, the progress calls, members that cannot be
// written, and what the Report tells about them.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "extract.h"
#include "kvt_abi.h"
#include "path_rules.h"
#include "report.h"
#include "test_support.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::MakeDirs;
using test::Native;
using test::ProgressCall;
using test::ProgressRecorder;
using test::RawArchive;
using test::ReadFile;
using test::ScopedCurrentDir;
using test::ScopedTempDir;
using test::Snapshot;
using test::TreeSnapshot;
using test::WriteFile;

// Expected progress calls; n is the header's FileCount.
ProgressCall Start(const std::string& archive, uint32_t n) { return {archive, -1, -1, -1, n}; }
// End mirrors Start but puts -2 in index, size and written, so a list of calls shows at a glance
// where the run closed.
ProgressCall End(const std::string& archive, uint32_t n) { return {archive, -2, -2, -2, n}; }
// Before is the call made for a member before any of its data is written. It carries the member's
// 1-based index and declared size, with -100 in the written field.
ProgressCall Before(const std::string& path, int32_t i, int32_t size, uint32_t n) {
  return {path, i, size, -100, n};
}
// Data is the call after a member's bytes are copied, with written holding how many went out.
// Tests expect one such call per member, whatever the member's size.
ProgressCall Data(const std::string& path, int32_t i, int32_t size, int32_t written, uint32_t n) {
  return {path, i, size, written, n};
}

// Calls as text lines, so that a mismatch prints readably.
std::vector<std::string> Lines(const std::vector<ProgressCall>& calls) {
  // Each call becomes one line: quoted path, index, size, written, then "count" and the file
  // count. Two lists that differ then show which field and which call differ.
  std::vector<std::string> out;
  for (const ProgressCall& c : calls)
    out.push_back("\"" + c.path + "\" " + std::to_string(c.index) + " " + std::to_string(c.size) +
                  " " + std::to_string(c.written) + " count " + std::to_string(c.file_count));
  return out;
}

// Only the indexes are kept. Tests use this to check which members reached the progress calls and
// in what order, without building full expected paths.
std::vector<int32_t> Indexes(const std::vector<ProgressCall>& calls) {
  std::vector<int32_t> out;
  for (const ProgressCall& c : calls) out.push_back(c.index);
  return out;
}

// A problem as kind, index, path, expected and actual; the error number is
// left out.
struct ProblemView {
  // Leaves out the error field, so expected lists can be written as plain aggregates. The error
  // number changes from one platform to another.
  ProblemKind kind;
  int32_t index;
  std::string path;
  uint64_t expected, actual;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of views, field by field.
  bool operator==(const ProblemView&) const = default;
};
std::vector<ProblemView> Problems(const Report& report) {
  std::vector<ProblemView> out;
  for (const Problem& p : report.problems) out.push_back({p.kind, p.index, p.path, p.expected, p.actual});
  return out;
}
// gtest finds this printer by argument-dependent lookup. A failed comparison then prints each
// problem readably instead of as raw bytes.
void PrintTo(const ProblemView& p, std::ostream* os) {
  *os << "{kind " << static_cast<int>(p.kind) << ", #" << p.index << ", \"" << p.path << "\", "
      << p.expected << ", " << p.actual << "}";
}

class ExtractTest : public ::testing::Test {
 protected:
  // Each test starts with an empty, existing out_ below a fresh temporary directory. Tests that
  // compare Snapshot(out_) rely on it holding only what the extraction made.
  void SetUp() override { MakeDirs(out_); }
  // Writes into tmp_ under the name "a.kvt" unless told otherwise. Tests that run from tmp_ as the
  // current directory, or erase "a.kvt" from a snapshot, depend on that default name.
  std::string WriteArchive(const RawArchive& archive, const std::string& name = "a.kvt") {
    std::string path = tmp_ / name;
    WriteFile(path, archive.Bytes());
    return path;
  }
  int32_t Extract(const std::string& archive, const std::string& target) {
    // Clearing the recorder and the report first means that, when a test calls Extract more than
    // once, each check sees only the latest run.
    recorder_.calls.clear();
    report_ = Report{};
    return ExtractArchive(archive.c_str(), target.c_str(), recorder_.fn(), &report_);
  }

  ScopedTempDir tmp_;
  // Declared after tmp_, so tmp_ is already built when out_ is set from it; swapping the two
  // declarations would read tmp_ before it exists.
  std::string out_ = tmp_ / "out";
  ProgressRecorder recorder_;
  Report report_;
};

// ExtractKVT takes a plain function pointer with no context argument. The recorder is therefore
// reached through this global, which is set just before the call and cleared right after.
ProgressRecorder* g_recorder = nullptr;
int32_t KVT_CALL RecordProgress(const char* path, const TArchiveHeader* header, int32_t index,
                                int32_t size, int32_t written) {
  return g_recorder->fn()(path, header, index, size, written);
}

TEST_F(ExtractTest, ProgressCallsOfTwoMembers) {
  RawArchive a;
  // A destination of "\\" puts the member straight in the target; "/docs" puts it one level below.
  a.members = {{"one.txt", "\\", "abc", -1, 0}, {"two.txt", "/docs", "hello", -1, 0}};
  WriteArchive(a);
  // The archive and target are given as relative names, so the current directory must be tmp_ for
  // "a.kvt" and "out" to resolve there.
  ScopedCurrentDir cwd(tmp_.path());
  g_recorder = &recorder_;
  // Names are passed on exactly as given, relative ones included.
  EXPECT_EQ(ExtractKVT("a.kvt", "out", &RecordProgress), 2);
  g_recorder = nullptr;

  // Start and End carry the archive name as passed, and every call carries the file count 2.
  // Member indexes start at 1, and each member gets exactly one Before and one Data call, with
  // written equal to size.
  const std::vector<ProgressCall> expected = {
      Start("a.kvt", 2),
      Before(Native("out/one.txt"), 1, 3, 2),
      Data(Native("out/one.txt"), 1, 3, 3, 2),
      Before(Native("out/docs/two.txt"), 2, 5, 2),
      Data(Native("out/docs/two.txt"), 2, 5, 5, 2),
      End("a.kvt", 2),
  };
  EXPECT_EQ(Lines(recorder_.calls), Lines(expected));
  EXPECT_EQ(Snapshot(out_),
            (TreeSnapshot{{"one.txt", "abc"}, {"docs", "<dir>"}, {"docs/two.txt", "hello"}}));

  // Without a callback the same members are written.
  fs::remove_all(out_);
  MakeDirs(out_);
  EXPECT_EQ(ExtractKVT("a.kvt", "out", nullptr), 2);
  EXPECT_EQ(ReadFile(out_ + Native("/docs/two.txt")), "hello");
}

TEST_F(ExtractTest, EmptyTargetIsTheCurrentDirectory) {
  RawArchive a;
  a.members = {{"one.txt", "\\", "abc", -1, 0}, {"two.txt", "/docs", "hello", -1, 0}};
  const std::string archive = WriteArchive(a);
  const std::string work = tmp_ / "work";
  MakeDirs(work);
  ScopedCurrentDir cwd(work);
  // Paths in the progress calls are compared with the current directory as reported here, not with
  // the text of work.
  const std::string here = fs::current_path().string();

  EXPECT_EQ(Extract(archive, ""), 2);
  EXPECT_EQ(ReadFile(work + Native("/one.txt")), "abc");
  EXPECT_EQ(ReadFile(work + Native("/docs/two.txt")), "hello");
  // Six calls are Start, Before and Data for each of the two members, then End; entries 1 and 3
  // are the two Before calls.
  ASSERT_EQ(recorder_.calls.size(), 6u);
  EXPECT_EQ(recorder_.calls[1].path, here + Native("/one.txt"));
  EXPECT_EQ(recorder_.calls[3].path, here + Native("/docs/two.txt"));
  // With an empty target nothing lands in out_, which the fixture made.
  EXPECT_TRUE(Snapshot(out_).empty());
}

TEST_F(ExtractTest, DestinationPlacesTheMemberBelowTheTarget) {
  // Forward and back slashes both count as separators. Leading and trailing ones are dropped, and
  // an empty destination or a lone separator means the target itself.
  const struct {
    const char* destination;
    const char* directory;  // below the target; empty for the target itself
  } cases[] = {
      {"\\", ""},         {"/", ""},          {"", ""},
      {"/docs", "docs"},  {"docs", "docs"},   {"\\docs", "docs"},
      {"docs/", "docs"},  {"\\docs\\", "docs"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Destination \"") + c.destination + "\"");
    const std::string target = tmp_ / ("t" + std::to_string(++n));
    MakeDirs(target);
    RawArchive a;
    a.members = {{"f.txt", c.destination, "data", -1, 0}};
    const std::string dir = c.directory;
    // The expected path uses the native separator throughout, whatever separators the destination
    // used.
    const std::string path = target + Native("/") + (dir.empty() ? "" : dir + Native("/")) + "f.txt";

    EXPECT_EQ(Extract(WriteArchive(a), target), 1);
    TreeSnapshot expected = {{dir.empty() ? "f.txt" : dir + "/f.txt", "data"}};
    if (!dir.empty()) expected[dir] = "<dir>";
    EXPECT_EQ(Snapshot(target), expected);
    // Four calls for one member: Start, Before, Data, End. Entries 1 and 2 must both name the
    // member's full path.
    ASSERT_EQ(recorder_.calls.size(), 4u);
    EXPECT_EQ(recorder_.calls[1].path, path);
    EXPECT_EQ(recorder_.calls[2].path, path);
  }
}

TEST_F(ExtractTest, DirectoriesAreMadeAtAnyDepth) {
  // No member has to make a directory of its own for a later one: every
  // missing level on a member's way is made.
  RawArchive a;
  // b1.txt needs /a/b before any member has asked for /a, and the last two need three and five new
  // levels. Each missing level is made on the spot.
  a.members = {{"b1.txt", "/a/b", "1", -1, 0},
               {"a.txt", "/a", "2", -1, 0},
               {"c.txt", "\\x\\y\\z", "3", -1, 0},
               {"d.txt", "p/q/r/s/t", "4", -1, 0}};
  EXPECT_EQ(Extract(WriteArchive(a), out_), 4);
  EXPECT_EQ(Snapshot(out_), (TreeSnapshot{{"a", "<dir>"},
                                          {"a/a.txt", "2"},
                                          {"a/b", "<dir>"},
                                          {"a/b/b1.txt", "1"},
                                          {"p", "<dir>"},
                                          {"p/q", "<dir>"},
                                          {"p/q/r", "<dir>"},
                                          {"p/q/r/s", "<dir>"},
                                          {"p/q/r/s/t", "<dir>"},
                                          {"p/q/r/s/t/d.txt", "4"},
                                          {"x", "<dir>"},
                                          {"x/y", "<dir>"},
                                          {"x/y/z", "<dir>"},
                                          {"x/y/z/c.txt", "3"}}));
  // Each of the four members gets its Before and Data pair in archive order between Start and End,
  // so no member was skipped for a missing directory.
  EXPECT_EQ(Indexes(recorder_.calls), (std::vector<int32_t>{-1, 1, 1, 2, 2, 3, 3, 4, 4, -2}));
  EXPECT_TRUE(report_.problems.empty());
}

TEST_F(ExtractTest, ExistingFilesAreReplacedAndDirectoriesKept) {
  MakeDirs(out_ + Native("/docs"));
  // The old content is longer than "new". Reading back exactly "new" shows that the file is cut to
  // length, not overwritten in place with the old tail left behind.
  WriteFile(out_ + Native("/f.txt"), "an older and much longer content");
  WriteFile(out_ + Native("/docs/keep.txt"), "kept");
  RawArchive a;
  a.members = {{"f.txt", "\\", "new", -1, 0},
               {"g.txt", "/docs", "g", -1, 0},
               {"dup.txt", "\\", "first", -1, 0},
               {"dup.txt", "\\", "2nd", -1, 0}};
  EXPECT_EQ(Extract(WriteArchive(a), out_), 4);
  EXPECT_EQ(Snapshot(out_), (TreeSnapshot{{"f.txt", "new"},
                                          {"docs", "<dir>"},
                                          {"docs/keep.txt", "kept"},
                                          {"docs/g.txt", "g"},
                                          {"dup.txt", "2nd"}}));
}

TEST_F(ExtractTest, EmptyMemberMakesAnEmptyFileWithOneDataCall) {
  // Old bytes already there must be cleared, so an empty member really leaves a zero-length file.
  WriteFile(out_ + Native("/empty"), "old bytes");
  RawArchive a;
  a.members = {{"empty", "\\", "", -1, 0}};
  const std::string archive = WriteArchive(a);
  EXPECT_EQ(Extract(archive, out_), 1);
  EXPECT_EQ(ReadFile(out_ + Native("/empty")), "");
  const std::string path = out_ + Native("/empty");
  // An empty member still gets a Data call, with size 0 and written 0, so every member has the
  // same call pattern.
  EXPECT_EQ(Lines(recorder_.calls), Lines((std::vector<ProgressCall>{Start(archive, 1), Before(path, 1, 0, 1),
                                                        Data(path, 1, 0, 0, 1), End(archive, 1)})));
  EXPECT_TRUE(report_.problems.empty());
}

TEST_F(ExtractTest, MembersCutShortAreWrittenShortAndCounted) {
  RawArchive a;
  a.members = {{"m1", "\\", "abcd", -1, 0}, {"m2", "\\", "0123456789", -1, 0}, {"m3", "\\", "uvwxyz", -1, 0}};
  a.trailer = false;
  const std::string archive = tmp_ / "cut.kvt";
  // 16 + 3 * 53 = 175 is where the three members' data begins. Four more bytes keep all of "abcd"
  // and three more keep "012" of m2, so m3 gets nothing.
  WriteFile(archive, a.Bytes().substr(0, 16 + 3 * 53 + 4 + 3));

  // All three members still count as extracted. A short member is written as far as the data goes
  // and reported, not dropped.
  EXPECT_EQ(Extract(archive, out_), 3);
  EXPECT_EQ(Snapshot(out_), (TreeSnapshot{{"m1", "abcd"}, {"m2", "012"}, {"m3", ""}}));
  const std::string m1 = out_ + Native("/m1"), m2 = out_ + Native("/m2"), m3 = out_ + Native("/m3");
  EXPECT_EQ(Lines(recorder_.calls),
            Lines({Start(archive, 3), Before(m1, 1, 4, 3), Data(m1, 1, 4, 4, 3),
                   Before(m2, 2, 10, 3), Data(m2, 2, 10, 3, 3), Before(m3, 3, 6, 3),
                   Data(m3, 3, 6, 0, 3), End(archive, 3)}));
  // Each short member is reported with its index, its output path, the declared size and the bytes
  // actually written: m2 10 and 3, m3 6 and 0.
  EXPECT_EQ(Problems(report_), (std::vector<ProblemView>{{ProblemKind::kMemberShort, 2, m2, 10, 3},
                                                         {ProblemKind::kMemberShort, 3, m3, 6, 0}}));
}

TEST_F(ExtractTest, EachMemberIsReadFromItsOwnOffset) {
  // DataStart leaves a gap after the table; the gap is not member data.
  RawArchive a;
  a.members = {{"one", "\\", "abc", -1, 0}, {"two", "\\", "hello", -1, 0}};
  // DataStart is set four bytes past the end of the two-entry table, which ends at 16 + 2 * 53 =
  // 122. That is the value the clean run reports as DataStart.
  a.data_start = 16 + 2 * 53 + 4;
  std::string bytes = a.Bytes();
  // The four junk bytes fill exactly that gap. If "one" were read from the end of the table
  // instead of from DataStart onward, it would come out as "JUN".
  bytes.insert(16 + 2 * 53, "JUNK");
  const std::string archive = tmp_ / "gap.kvt";
  WriteFile(archive, bytes);
  EXPECT_EQ(Extract(archive, out_), 2);
  EXPECT_EQ(Snapshot(out_), (TreeSnapshot{{"one", "abc"}, {"two", "hello"}}));
}

TEST_F(ExtractTest, LargeMemberIsCopiedWholeWithOneDataCall) {
  std::string data(3 * 1024 * 1024 + 5, '\0');
  // The i / 251 term keeps the byte pattern from repeating every 256 bytes, so a misplaced or
  // repeated block of the copy would be caught.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  RawArchive a;
  a.members = {{"big.bin", "\\", data, -1, 0}, {"after", "\\", "tail", -1, 0}};
  const std::string archive = WriteArchive(a);
  EXPECT_EQ(Extract(archive, out_), 2);
  // EXPECT_TRUE instead of EXPECT_EQ, so a failure does not print two strings of over three
  // mebibytes.
  EXPECT_TRUE(ReadFile(out_ + Native("/big.bin")) == data);
  EXPECT_EQ(ReadFile(out_ + Native("/after")), "tail");
  const std::string big = out_ + Native("/big.bin"), after = out_ + Native("/after");
  const int32_t size = static_cast<int32_t>(data.size());
  // Even at over 3 MiB the member gets one Data call, with written equal to the full size, not one
  // call per block.
  EXPECT_EQ(Lines(recorder_.calls), Lines((std::vector<ProgressCall>{Start(archive, 2), Before(big, 1, size, 2),
                                                        Data(big, 1, size, size, 2),
                                                        Before(after, 2, 4, 2),
                                                        Data(after, 2, 4, 4, 2), End(archive, 2)})));
}

TEST_F(ExtractTest, TargetEndingInTheSeparatorGetsNoSecondOne) {
  RawArchive a;
  a.members = {{"f.txt", "\\", "x", -1, 0}, {"g.txt", "/docs", "y", -1, 0}};
  // The target already ends in the separator. The expected paths below have exactly one separator
  // before "f.txt" and before "docs".
  EXPECT_EQ(Extract(WriteArchive(a), out_ + Native("/")), 2);
  ASSERT_EQ(recorder_.calls.size(), 6u);
  EXPECT_EQ(recorder_.calls[1].path, out_ + Native("/f.txt"));
  EXPECT_EQ(recorder_.calls[3].path, out_ + Native("/docs/g.txt"));
}

TEST_F(ExtractTest, ArchiveNameWithBlanksAroundItIsReadWhollyFromTheTrimmedName) {
  // The index and the data come through one open of the trimmed name, even
  // when a file of the untrimmed name exists beside it.
  RawArchive a;
  a.members = {{"f.txt", "\\", "from-trimmed", -1, 0}};
  WriteArchive(a, "a.kvt");
  RawArchive blanked;
  blanked.members = {{"other.txt", "\\", "FROM-BLANKED", -1, 0}};
  // A decoy archive named with the leading blank holds other content. Finding "from-trimmed" shows
  // that both the index and the data were read through the trimmed name.
  WriteArchive(blanked, " a.kvt");
  ScopedCurrentDir cwd(tmp_.path());

  EXPECT_EQ(Extract(" a.kvt", "out"), 1);
  EXPECT_EQ(Snapshot(out_), (TreeSnapshot{{"f.txt", "from-trimmed"}}));
  ASSERT_EQ(recorder_.calls.size(), 4u);
  // Start and End still carry the untrimmed name exactly as it was passed.
  EXPECT_EQ(recorder_.calls[0].path, " a.kvt");  // the name as passed
  EXPECT_EQ(recorder_.calls[3].path, " a.kvt");
}

TEST(IsSafeMemberTest, NamesAndDirectoriesThatStayInsideTheTarget) {
  // Each case gives the expected answer under the POSIX rules and under the Windows rules. A
  // backslash, a drive colon, a trailing dot or blank, or a device name such as "nul" or "Com1" is
  // refused only under the Windows rules.
  const struct {
    const char* name;
    const char* destination;
    bool posix;
    bool windows;
  } cases[] = {
      {"f.txt", "\\", true, true},
      {"f.txt", "/docs/old", true, true},
      {"f.txt", "docs", true, true},
      {"f.txt", "", true, true},
      {"f.txt", "/./docs", true, true},
      {"..hidden", "/..dir", true, true},
      {"a..b", "/x..y/.z", true, true},
      // A name or directory that ends in a dot or a blank, or that names a
      // device, is no file of its own under the Windows rules.
      {"a..b", "/x../y.", true, false},
      {"...", "/...", true, false},
      {"f.txt", "/docs ", true, false},
      {"nul.txt", "\\", true, false},
      {"f.txt", "/a/Com1.log/b", true, false},
      {"f.txt", "\\docs\\CON", true, false},
      {"aux", "/nul.d", true, false},
      {"console.txt", "/com10/lptx/nul_", true, true},
      {"", "\\", false, false},
      {".", "\\", false, false},
      {"..", "\\", false, false},
      {"a/b", "\\", false, false},
      {"/f", "\\", false, false},
      {"f/", "\\", false, false},
      {"a\\b", "\\", true, false},
      {"..\\f", "\\", true, false},
      {"c:f", "\\", true, false},
      {"f.txt", "..", false, false},
      {"f.txt", "/..", false, false},
      {"f.txt", "\\..", false, false},
      {"f.txt", "../x", false, false},
      {"f.txt", "x/..", false, false},
      {"f.txt", "/a/../b", false, false},
      {"f.txt", "\\a\\..\\b", false, false},
      {"f.txt", "/a\\..", false, false},
      {"f.txt", "..//", false, false},
      {"f.txt", "C:\\x", true, false},
      {"f.txt", "/c:", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\", destination \"" + c.destination + "\"");
    EXPECT_EQ(IsSafeMember(c.name, c.destination, PosixRules()), c.posix);
    EXPECT_EQ(IsSafeMember(c.name, c.destination, WindowsRules()), c.windows);
  }
}

TEST_F(ExtractTest, UnsafeMembersAreRefusedAndNothingLeavesTheTarget) {
  // The target sits one level below work. Then "../work" would lead into work itself, and
  // evil1.txt would land in work, so the snapshot of tmp_ catches either escape.
  const std::string target = tmp_ / "work/out";
  MakeDirs(target);
  RawArchive a;
  // Members 2 to 11 are unsafe in every set of rules. Member 12 only looks like it climbs, and
  // member 13's directory ends in dots, so it is accepted on POSIX and refused on Windows.
  a.members = {{"good.txt", "\\", "good", -1, 0},
               {"..", "\\", "x", -1, 0},
               {".", "\\", "x", -1, 0},
               {"", "\\", "x", -1, 0},
               {"../evil1.txt", "\\", "x", -1, 0},
               {"../../evil2.txt", "\\", "x", -1, 0},
               {"evil3.txt", "..", "x", -1, 0},
               {"evil4.txt", "/..", "x", -1, 0},
               {"evil5.txt", "\\..\\..", "x", -1, 0},
               {"evil6.txt", "/a/../../b", "x", -1, 0},
               {"evil7.txt", "../work", "x", -1, 0},
               {"..hidden", "/..dir", "ok", -1, 0},
               {"a..b", "/x..", "ok2", -1, 0}};
  const std::string archive = WriteArchive(a);
  // The "out" entry is the fixture's own out_, which also lies under tmp_.
  TreeSnapshot expected = {{"out", "<dir>"},
                           {"work", "<dir>"},
                           {"work/out", "<dir>"},
                           {"work/out/good.txt", "good"},
                           {"work/out/..dir", "<dir>"},
                           {"work/out/..dir/..hidden", "ok"}};
#ifdef _WIN32
  // Windows would drop the trailing dots of a directory it makes and make
  // "x.." as "x": a name ending in a dot is refused before anything is made.
  ASSERT_EQ(Extract(archive, target), 2);
  const std::vector<int32_t> calls = {-1, 1, 1, 12, 12, -2};
#else
  ASSERT_EQ(Extract(archive, target), 3);
  expected["work/out/x.."] = "<dir>";
  expected["work/out/x../a..b"] = "ok2";
  const std::vector<int32_t> calls = {-1, 1, 1, 12, 12, 13, 13, -2};
#endif
  TreeSnapshot tree = Snapshot(tmp_.path());
  // The archive itself lies in tmp_ and is not part of what the extraction made.
  tree.erase("a.kvt");
  EXPECT_EQ(tree, expected);
  EXPECT_EQ(Indexes(recorder_.calls), calls);
  // Whatever the platform, the first ten problems are the refused members in order, indexes 2
  // through 11. Refused members get no progress calls.
  ASSERT_GE(report_.problems.size(), 10u);
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(report_.problems[i].kind, ProblemKind::kUnsafeMember) << "problem " << i;
    EXPECT_EQ(report_.problems[i].index, i + 2) << "problem " << i;
  }
#ifdef _WIN32
  ASSERT_EQ(report_.problems.size(), 11u);
  EXPECT_EQ(report_.problems[10].kind, ProblemKind::kUnsafeMember);
  EXPECT_EQ(report_.problems[10].index, 13);
#else
  EXPECT_EQ(report_.problems.size(), 10u);
#endif
}

TEST_F(ExtractTest, MembersOf2GiBOrMoreAreRefused) {
  RawArchive a;
  // 0x7FFFFFFF is the largest size accepted. With only "abc" behind it, the member is written as 3
  // bytes and reported short.
  a.members = {{"max.bin", "\\", "abc", 0x7FFFFFFF, 0},
               {"two-gib.bin", "\\", "", 0x80000000, 0},
               {"huge.bin", "\\", "", 0xFFFFFFFF, 0}};
  a.trailer = false;
  const std::string archive = WriteArchive(a);
  EXPECT_EQ(Extract(archive, out_), 1);
  EXPECT_EQ(Snapshot(out_), (TreeSnapshot{{"max.bin", "abc"}}));
  const std::string max = out_ + Native("/max.bin");
  EXPECT_EQ(Lines(recorder_.calls),
            Lines({Start(archive, 3), Before(max, 1, 0x7FFFFFFF, 3), Data(max, 1, 0x7FFFFFFF, 3, 3),
                   End(archive, 3)}));
  EXPECT_EQ(Problems(report_),
            (std::vector<ProblemView>{{ProblemKind::kMemberShort, 1, max, 0x7FFFFFFF, 3},
                                      {ProblemKind::kMemberTooLarge, 2, "two-gib.bin", 0x80000000, 0},
                                      {ProblemKind::kMemberTooLarge, 3, "huge.bin", 0xFFFFFFFF, 0}}));
}

#ifndef _WIN32
// POSIX symbolic links; reparse points on Windows are in win32_rules_test.cc.
TEST_F(ExtractTest, SymbolicLinkAtTheOutputPathIsReplacedNotWrittenThrough) {
  const std::string victim = tmp_ / "victim.txt";
  const std::string not_made = tmp_ / "made-through-link.txt";
  WriteFile(victim, "keep");
  // One link points at an existing file and one at a file that does not exist. Writing through
  // either would change victim or create not_made.
  fs::create_symlink(victim, out_ + Native("/f.txt"));
  fs::create_symlink(not_made, out_ + Native("/dangling.txt"));
  RawArchive a;
  a.members = {{"f.txt", "\\", "evil", -1, 0}, {"dangling.txt", "\\", "evil", -1, 0}, {"ok.txt", "\\", "ok", -1, 0}};

  // All three members count. The links are replaced by plain files, leaving the files they pointed
  // at untouched.
  EXPECT_EQ(Extract(WriteArchive(a), out_), 3);
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_FALSE(Exists(not_made));
  EXPECT_EQ(Snapshot(out_),
            (TreeSnapshot{{"f.txt", "evil"}, {"dangling.txt", "evil"}, {"ok.txt", "ok"}}));
  EXPECT_EQ(Indexes(recorder_.calls), (std::vector<int32_t>{-1, 1, 1, 2, 2, 3, 3, -2}));
  EXPECT_TRUE(report_.problems.empty());
}

TEST_F(ExtractTest, SymbolicLinkOnTheWayToAMemberIsRefused) {
  const std::string elsewhere = tmp_ / "elsewhere";
  MakeDirs(elsewhere + "/sub");
  // docs is made a link to a directory outside the target before extraction begins.
  fs::create_symlink(elsewhere, out_ + Native("/docs"));
  RawArchive a;
  a.members = {{"a.txt", "/docs", "A", -1, 0}, {"b.txt", "/docs/sub", "B", -1, 0}, {"ok.txt", "\\", "ok", -1, 0}};

  EXPECT_EQ(Extract(WriteArchive(a), out_), 1);
  EXPECT_TRUE(fs::is_empty(elsewhere + "/sub"));
  EXPECT_FALSE(Exists(elsewhere + "/a.txt"));
  // Only member 3 reaches the progress calls; the two members whose way passes the link get none.
  EXPECT_EQ(Indexes(recorder_.calls), (std::vector<int32_t>{-1, 3, 3, -2}));
  // Both problems name the link itself, out_/docs, even for member 2, whose destination goes one
  // level further.
  EXPECT_EQ(Problems(report_),
            (std::vector<ProblemView>{{ProblemKind::kLinkInPath, 1, out_ + Native("/docs"), 0, 0},
                                      {ProblemKind::kLinkInPath, 2, out_ + Native("/docs"), 0, 0}}));
}
#endif  // !_WIN32

TEST_F(ExtractTest, MemberIsSkippedWhenItsFileOrDirectoryCannotBeMade) {
  // A directory stands where a member's file goes, and a plain file stands where a member's
  // directory goes. Neither is removed to make room.
  MakeDirs(out_ + Native("/f.txt"));                  // a directory where the file goes
  WriteFile(out_ + Native("/docs"), "not a directory");  // a file where the directory goes
  RawArchive a;
  a.members = {{"f.txt", "\\", "x", -1, 0},
               {"g.txt", "/docs", "y", -1, 0},
               {"h.txt", "/docs/sub", "z", -1, 0},
               {"ok.txt", "\\", "ok", -1, 0}};
  EXPECT_EQ(Extract(WriteArchive(a), out_), 1);
  EXPECT_EQ(Snapshot(out_),
            (TreeSnapshot{{"f.txt", "<dir>"}, {"docs", "not a directory"}, {"ok.txt", "ok"}}));
  EXPECT_EQ(Indexes(recorder_.calls), (std::vector<int32_t>{-1, 4, 4, -2}));
  // f.txt fails as output, while g.txt and h.txt fail on their directories. h.txt reports its own
  // docs/sub, not the docs that blocked it.
  EXPECT_EQ(Problems(report_),
            (std::vector<ProblemView>{{ProblemKind::kOutputFailed, 1, out_ + Native("/f.txt"), 0, 0},
                                      {ProblemKind::kDirectoryFailed, 2, out_ + Native("/docs"), 0, 0},
                                      {ProblemKind::kDirectoryFailed, 3, out_ + Native("/docs/sub"), 0, 0}}));
}

TEST_F(ExtractTest, MissingTargetIsMadeWithItsParents) {
  RawArchive a;
  a.members = {{"f.txt", "\\", "x", -1, 0}, {"g.txt", "/docs", "y", -1, 0}};
  const std::string archive = WriteArchive(a);

  // Three missing levels above the target are made before the members are written.
  EXPECT_EQ(Extract(archive, tmp_ / "new/deeper/still"), 2);
  EXPECT_EQ(Snapshot(tmp_ / "new"), (TreeSnapshot{{"deeper", "<dir>"},
                                                  {"deeper/still", "<dir>"},
                                                  {"deeper/still/f.txt", "x"},
                                                  {"deeper/still/docs", "<dir>"},
                                                  {"deeper/still/docs/g.txt", "y"}}));

  // A ".." among the missing names goes back to the level made before it.
  EXPECT_EQ(Extract(archive, tmp_ / "made/../other"), 2);
  EXPECT_EQ(Snapshot(tmp_ / "other"), (TreeSnapshot{{"f.txt", "x"}, {"docs", "<dir>"}, {"docs/g.txt", "y"}}));
#ifdef _WIN32
  // Windows takes ".." off a path by its text before it opens anything:
  // "made" is never asked for.
  EXPECT_FALSE(Exists(tmp_ / "made"));
#else
  // On POSIX the name "made" is walked and created on the way, and it stays empty.
  EXPECT_EQ(Snapshot(tmp_ / "made"), TreeSnapshot{});
#endif

  // A file in the way: nothing made, both members skipped for the one
  // cause, reported once for the target.
  WriteFile(tmp_ / "file", "kept");
  // The target cannot be made below a plain file. Nothing is extracted, yet Start and End are
  // still called.
  EXPECT_EQ(Extract(archive, tmp_ / "file/such"), 0);
  EXPECT_EQ(ReadFile(tmp_ / "file"), "kept");
  EXPECT_EQ(Lines(recorder_.calls), Lines((std::vector<ProgressCall>{Start(archive, 2), End(archive, 2)})));
  ASSERT_EQ(report_.problems.size(), 1u);
  EXPECT_EQ(report_.problems[0].kind, ProblemKind::kTargetOpenFailed);
#ifndef _WIN32
  EXPECT_EQ(report_.problems[0].error.code(), ENOTDIR);
#endif
  EXPECT_EQ(report_.problems[0].path, tmp_ / "file/such");
  // One problem covers both members, with members set to 2. The run itself does not fail, so
  // failure stays kNone.
  EXPECT_EQ(report_.problems[0].members, 2);
  EXPECT_EQ(report_.failure.kind, ProblemKind::kNone);
}

TEST_F(ExtractTest, UnreadableIndexWritesNothingAndCallsNothing) {
  RawArchive bad_compression;
  bad_compression.members = {{"f.txt", "\\", "x", -1, 0}};
  // A CompressionType of 2 makes the header itself invalid.
  bad_compression.compression = 2;
  RawArchive ok;
  ok.members = {{"f.txt", "\\", "x", -1, 0}, {"g.txt", "\\", "y", -1, 0}};
  // Only 60 bytes of table remain, less than the 2 * 53 that two entries need, so the header reads
  // but the table does not.
  const std::string cut_table = ok.Bytes().substr(0, 16 + 60);

  const struct {
    const char* label;
    std::string name;
    const std::string* bytes;  // null: no file is written
    int32_t code;
    ProblemKind kind;
    std::array<uint32_t, 4> header;
  } cases[] = {
      {"blank name", "  \t", nullptr, KVT_ERR_EMPTY_NAME, ProblemKind::kArchiveNameEmpty, {0, 0, 0, 0}},
      {"missing", tmp_ / "absent.kvt", nullptr, KVT_ERR_OPEN, ProblemKind::kArchiveOpen, {0, 0, 0, 0}},
      {"CompressionType 2", tmp_ / "c2.kvt", nullptr, KVT_ERR_HEADER_INVALID,
       ProblemKind::kHeaderInvalid, {1, 2, 69, 0}},
      {"table cut short", tmp_ / "cut.kvt", &cut_table, KVT_ERR_TABLE_SHORT, ProblemKind::kTableShort,
       {2, 1, 122, 0}},
  };
  // The compression case needs its file before the loop; only the cut table is written inside it,
  // through its bytes pointer.
  WriteFile(tmp_ / "c2.kvt", bad_compression.Bytes());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.bytes) WriteFile(c.name, *c.bytes);
    EXPECT_EQ(Extract(c.name, out_), c.code);
    // The plain entry point returns the same error code as ExtractArchive.
    EXPECT_EQ(ExtractKVT(c.name.c_str(), out_.c_str(), nullptr), c.code);
    // A failure on the index stops the run before Start, so the callback is never called, not even
    // once.
    EXPECT_TRUE(recorder_.calls.empty());
    EXPECT_TRUE(Snapshot(out_).empty());
    EXPECT_EQ(report_.failure.kind, c.kind);
    const TArchiveHeader& h = report_.header;
    EXPECT_EQ((std::array<uint32_t, 4>{h.FileCount, h.CompressionType, h.DataStart, h.Reserved}), c.header);
  }
}

TEST_F(ExtractTest, CleanRunReportsNothingAndLeavesNoFileOpen) {
  RawArchive a;
  a.members = {{"f.txt", "\\", "x", -1, 0}, {"g.txt", "/docs", "y", -1, 0}};
  const std::string archive = WriteArchive(a);
  EXPECT_EQ(Extract(archive, out_), 2);
  EXPECT_EQ(report_.failure.kind, ProblemKind::kNone);
  EXPECT_TRUE(report_.problems.empty());
  // FileCount 2 and DataStart 122, that is 16 + 2 * 53: the data begins right after the table.
  EXPECT_EQ(uint32_t{report_.header.FileCount}, 2u);
  EXPECT_EQ(uint32_t{report_.header.DataStart}, 122u);
  // After return, no handle stays open to the archive or to any output file.
  EXPECT_EQ(test::HandlesOpenTo(archive), 0);
  EXPECT_EQ(test::HandlesOpenTo(out_ + Native("/f.txt")), 0);
  EXPECT_EQ(test::HandlesOpenTo(out_ + Native("/docs/g.txt")), 0);
}

}  // namespace
}  // namespace kvt
