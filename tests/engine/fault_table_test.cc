// What the engine does when the file system fails it part way: a write that
// stores part or nothing (a full disk, a file-size limit), a close or a
// rename that reports an error, a directory or a file that cannot be made, a
// read of the archive or of a source that stops. Each row runs on a file
// system in memory that fails the chosen call, and checks the result, the
// report and its lines, that a file or an earlier archive already there is
// unchanged, and that no temporary is left.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "create.h"
#include "extract.h"
#include "kvt_abi.h"
#include "memory_file_system.h"
#include "problem_text.h"
#include "report.h"
#include "test_support.h"

namespace kvt {
namespace {

using platform::Error;
using test::Content;
using test::MemoryFileSystem;
using test::Native;
using test::RawArchive;
using Op = MemoryFileSystem::Op;
using Part = MemoryFileSystem::Part;

// Sizes below are written in KiB so the byte counts in the expected lines follow by hand: 300 KiB
// is 307200 bytes and 100 KiB is 102400.
constexpr size_t kKiB = 1024;

// One failure to arm on the memory file system; its fields are passed, in this order, to FailAt.
// The creation test fills an empty name with the archive's path before arming.
struct Fault {
  Op op;
  int nth;
  Error error;
  Part part;
  std::string name;
};

// A problem the report must hold, with its line as the front ends show it.
struct ExpectedProblem {
  // The kind of the problem, compared with the kind the engine puts in the report.
  ProblemKind kind;
  // Member number as the report counts it, 1 for the first; it matches the "member #n" in the
  // line.
  int32_t index;
  Error error;
  // Compared with what DescribeProblem makes of the problem, so a change in wording fails here.
  std::string line;
};

// Builds expected lines from the platform's own text for an errno, so they match on each system
// the test runs on.
std::string Text(int error) { return Error(error).Text(); }

// The entries below dir whose name begins with ".": a temporary left.
std::vector<std::string> Hidden(const MemoryFileSystem& fs, const std::string& dir) {
  std::vector<std::string> hidden;
  // rfind at position 0 only tests that the path starts with dir plus "/"; find("/.") then catches
  // a dot-name at any depth below it.
  for (const auto& [path, bytes] : fs.Snapshot())
    if (path.rfind(dir + "/", 0) == 0 && path.find("/.") != std::string::npos) hidden.push_back(path);
  return hidden;
}

void ExpectProblems(const std::string& archive, const Report& report,
                    const std::vector<ExpectedProblem>& expected) {
  // ASSERT ends only this helper on a count mismatch, so the loop never indexes past either
  // vector; the caller's later checks still run.
  ASSERT_EQ(report.problems.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Numbered from 1 so a failure names the problem in the order the report lists it.
    SCOPED_TRACE("problem " + std::to_string(i + 1));
    const Problem& p = report.problems[i];
    EXPECT_EQ(p.kind, expected[i].kind);
    EXPECT_EQ(p.index, expected[i].index);
    EXPECT_EQ(p.error, expected[i].error) << p.error.Text();
    EXPECT_EQ(DescribeProblem(archive, p, report.header), expected[i].line);
  }
}

// ------------------------------------------------------------ extraction

// /a.kvt holds four members; /t holds keep.bin before the extraction, which
// member 2 is to replace.
class ExtractionFaults {
 public:
  static constexpr const char* kArchive = "/a.kvt";
  // 2000 bytes, unlike keep in length and content, so a replaced keep.bin cannot pass for the old
  // one.
  const std::string old = Content(2000, 3);
  // keep and fresh are each 300 KiB so that they are copied in two writes, which lets a row fail
  // the second one.
  const std::string keep = Content(300 * kKiB, 1);
  const std::string fresh = Content(300 * kKiB, 2);

  void Plant(MemoryFileSystem& fs) const {
    // The order of the members sets their numbers: small.txt is #1, keep.bin #2, new.bin #3 and
    // in.txt #4, which the expected problems use.
    RawArchive a;
    a.members = {{"small.txt", "\\", "fits"}, {"keep.bin", "\\", keep}, {"new.bin", "\\", fresh},
                 {"in.txt", "/sub", "below"}};
    fs.AddFile(kArchive, a.Bytes());
    // Planting the old keep.bin makes member #2 a replacement of an existing file, while #3 is
    // new.
    fs.AddFile("/t/keep.bin", old);
  }
  // /t after an extraction that nothing failed.
  std::map<std::string, std::string> Whole() const {
    // "<dir>" is how Snapshot shows a directory, so /t/sub is part of the expected tree.
    return {{"/t/small.txt", "fits"}, {"/t/keep.bin", keep}, {"/t/new.bin", fresh},
            {"/t/sub", "<dir>"},      {"/t/sub/in.txt", "below"}};
  }
};

struct ExtractionRow {
  std::string label{};
  std::vector<Fault> faults{};
  int32_t armed_at = 0;  // 0: the faults are set before the run; i: at member i's start call
  // What ExtractArchive returns; in these rows a member written short still counts and a skipped
  // one does not: in row one, four members less the skipped #2 gives 3.
  int32_t result = 0;
  std::vector<ExpectedProblem> problems{};
  // How /t differs from a whole extraction: a path's bytes, or nothing when
  // it is not there.
  std::vector<std::pair<std::string, std::optional<std::string>>> differences{};
};

TEST(FaultTableTest, ExtractionKeepsWhatWasThereAndReportsWhatFailed) {
  const ExtractionFaults setup;
  const std::string enospc = Text(ENOSPC), eio = Text(EIO), eacces = Text(EACCES);
  // new.bin and keep.bin are copied in two writes: 256 KiB, then 44 KiB.
  constexpr uint64_t kFirstWrite = 256 * kKiB, kSecondHalf = 22 * kKiB;
  const std::string kept = "; member #2 skipped, the existing file is kept unchanged";
  // A failed close still reports all 307200 bytes written. A new member's failed close leaves its
  // bytes in place, since that row lists no difference, while a replacing member's failure in any
  // call keeps the old file.
  const ExtractionRow rows[] = {
      {.label = "a full disk: the replacing member's first write and the new member's second fail",
       .faults = {{Op::kWrite, 1, Error(ENOSPC), Part::kNothing, "/t/keep.bin"},
                  {Op::kWrite, 2, Error(ENOSPC), Part::kHalf, "/t/new.bin"}},
       .result = 3,
       .problems = {{ProblemKind::kExistingKept, 2, Error(ENOSPC),
                     Native("/t/keep.bin") + ": only 0 of 307200 bytes written: " + enospc + kept},
                    {ProblemKind::kMemberShort, 3, Error(ENOSPC),
                     Native("/t/new.bin") + ": written short: 284672 of 307200 bytes: " + enospc +
                         "; member #3 incomplete"}},
       .differences = {{"/t/keep.bin", setup.old},
                       {"/t/new.bin", setup.fresh.substr(0, kFirstWrite + kSecondHalf)}}},
      {.label = "a new member's first write fails, storing nothing",
       .faults = {{Op::kWrite, 1, Error(EIO), Part::kNothing, "/t/new.bin"}},
       .result = 4,
       .problems = {{ProblemKind::kMemberShort, 3, Error(EIO),
                     Native("/t/new.bin") + ": written short: 0 of 307200 bytes: " + eio +
                         "; member #3 incomplete"}},
       .differences = {{"/t/new.bin", ""}}},
      {.label = "a replacing member's second write stores half",
       .faults = {{Op::kWrite, 2, Error(ENOSPC), Part::kHalf, "/t/keep.bin"}},
       .result = 3,
       .problems = {{ProblemKind::kExistingKept, 2, Error(ENOSPC),
                     Native("/t/keep.bin") + ": only 284672 of 307200 bytes written: " + enospc + kept}},
       .differences = {{"/t/keep.bin", setup.old}}},
      {.label = "the close of a new member fails",
       .faults = {{Op::kClose, 1, Error(EIO), Part::kNothing, "/t/new.bin"}},
       .result = 4,
       .problems = {{ProblemKind::kMemberShort, 3, Error(EIO),
                     Native("/t/new.bin") + ": written short: 307200 of 307200 bytes: " + eio +
                         "; member #3 incomplete"}}},
      {.label = "the close of a replacing member fails",
       .faults = {{Op::kClose, 1, Error(EIO), Part::kNothing, "/t/keep.bin"}},
       .result = 3,
       .problems = {{ProblemKind::kExistingKept, 2, Error(EIO),
                     Native("/t/keep.bin") + ": only 307200 of 307200 bytes written: " + eio + kept}},
       .differences = {{"/t/keep.bin", setup.old}}},
      {.label = "the rename of a replacing member fails",
       .faults = {{Op::kRename, 1, Error(EACCES), Part::kNothing, "/t/keep.bin"}},
       .result = 3,
       .problems = {{ProblemKind::kExistingKept, 2, Error(EACCES),
                     Native("/t/keep.bin") + ": only 307200 of 307200 bytes written: " + eacces + kept}},
       .differences = {{"/t/keep.bin", setup.old}}},
      {.label = "the directory of a member cannot be made",
       .faults = {{Op::kMakeDir, 1, Error(EACCES), Part::kNothing, "/t/sub"}},
       .result = 3,
       .problems = {{ProblemKind::kDirectoryFailed, 4, Error(EACCES),
                     Native("/t/sub/in.txt") + ": cannot create the directory " + Native("/t/sub") + ": " + eacces +
                         "; member #4 skipped"}},
       .differences = {{"/t/sub", std::nullopt}, {"/t/sub/in.txt", std::nullopt}}},
      {.label = "the file of a new member cannot be created",
       .faults = {{Op::kCreate, 1, Error(EACCES), Part::kNothing, "/t/new.bin"}},
       .result = 3,
       .problems = {{ProblemKind::kOutputFailed, 3, Error(EACCES),
                     Native("/t/new.bin") + ": cannot create the file: " + eacces + "; member #3 skipped"}},
       .differences = {{"/t/new.bin", std::nullopt}}},
      {.label = "the archive cannot be read inside a new member",
       .faults = {{Op::kRead, 1, Error(EIO), Part::kNothing, ExtractionFaults::kArchive}},
       .armed_at = 3,
       .result = 4,
       .problems = {{ProblemKind::kMemberShort, 3, Error(EIO),
                     Native("/t/new.bin") + ": written short: 0 of 307200 bytes: " + eio +
                         "; member #3 incomplete"}},
       .differences = {{"/t/new.bin", ""}}},
      {.label = "the archive cannot be read inside a replacing member",
       .faults = {{Op::kRead, 1, Error(EIO), Part::kNothing, ExtractionFaults::kArchive}},
       .armed_at = 2,
       .result = 3,
       .problems = {{ProblemKind::kExistingKept, 2, Error(EIO),
                     Native("/t/keep.bin") + ": only 0 of 307200 bytes written: " + eio + kept}},
       .differences = {{"/t/keep.bin", setup.old}}},
  };
  // Each row runs on a file system of its own, so neither faults nor files carry over from one row
  // to the next.
  for (const ExtractionRow& row : rows) {
    SCOPED_TRACE(row.label);
    MemoryFileSystem fs;
    setup.Plant(fs);
    // The faults are armed either before the run or from the progress callback, and both need the
    // same calls, hence one lambda that captures fs and row by reference.
    auto arm = [&] {
      for (const Fault& f : row.faults) fs.FailAt(f.op, f.nth, f.error, f.part, f.name);
    };
    if (row.armed_at == 0) arm();
    // A call whose written is KVT_PROGRESS_MEMBER marks a member's start, so a read fault on the
    // archive armed here first hits that member's data and not the header or the earlier members.
    ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t index, int32_t, int32_t written) {
      if (written == KVT_PROGRESS_MEMBER && index == row.armed_at) arm();
      return 0;
    };
    Report report;
    // The progress callback is what arms the faults of a row whose armed_at is not 0; without it
    // such a fault would never fire.
    EXPECT_EQ(ExtractArchive(Native(ExtractionFaults::kArchive).c_str(), Native("/t").c_str(), progress, &report,
                             nullptr, fs),
              row.result);
    // A fault left pending means the path it names was never reached, so the other checks would
    // pass without having failed anything.
    EXPECT_EQ(fs.FaultsPending(), 0u) << "a fault never fired: the row tests nothing";
    // Each fault here costs one member, not the whole extraction, so it shows only as a problem
    // and never as the report's failure.
    EXPECT_EQ(report.failure.kind, ProblemKind::kNone);
    ExpectProblems(Native(ExtractionFaults::kArchive), report, row.problems);

    std::map<std::string, std::string> expected = setup.Whole();
    // A row's difference either replaces a path's bytes in the whole tree or, as nullopt, removes
    // the path, as for the directory that could not be made.
    for (const auto& [path, bytes] : row.differences) {
      if (bytes)
        expected[path] = *bytes;
      else
        expected.erase(path);
    }
    // Only paths below /t/ are compared, so the archive itself and the other planted files stay
    // out of the tree.
    std::map<std::string, std::string> tree;
    for (const auto& [path, bytes] : fs.Snapshot())
      if (path.rfind("/t/", 0) == 0) tree[path] = bytes;
    // The whole-map compare also catches an extra file, which the loop below cannot; the loop
    // names the path that differs, and its count check keeps operator[] from adding an entry.
    EXPECT_TRUE(tree == expected) << "the files below /t are not as expected";
    for (const auto& [path, bytes] : expected)
      EXPECT_TRUE(tree.count(path) && tree[path] == bytes) << path << " differs";
    // A temporary shows as a dot-name below /t; an extraction that failed part way must not leave
    // one.
    EXPECT_EQ(Hidden(fs, "/t"), std::vector<std::string>{}) << "a temporary was left";
  }
}

// --------------------------------------------------------------- creation

struct CreationRow {
  std::string label{};
  Fault fault{};
  // Set for a creation that fails (with the fault's error): its line after
  // "<archive>: ".
  std::optional<std::string> failure_line{};
  // Otherwise: the files stored and the problems reported.
  std::map<std::string, std::string> members{};
  std::vector<ExpectedProblem> problems{};
};

// The members of an archive on fs, extracted there, by path below the target.
std::map<std::string, std::string> Members(MemoryFileSystem& fs, const std::string& archive) {
  // Removing /check before and after the extraction keeps a leftover from an earlier call out of
  // the result and out of the file system's later snapshots.
  fs.Remove("/check");
  // Only a negative result fails here; how many members came out is checked by comparing the map
  // it builds.
  EXPECT_GE(ExtractArchive(archive.c_str(), Native("/check").c_str(), {}, nullptr, nullptr, fs), 0);
  std::map<std::string, std::string> members;
  for (const auto& [path, bytes] : fs.Snapshot())
    if (path.rfind("/check/", 0) == 0 && bytes != "<dir>") members[path.substr(7)] = bytes;
  fs.Remove("/check");
  return members;
}

TEST(FaultTableTest, CreationKeepsTheEarlierArchiveAndLeavesNoTemporary) {
  const std::string a = Content(100 * kKiB, 1), b = Content(100 * kKiB, 2);
  const std::map<std::string, std::string> all = {{"a.bin", a}, {"sub/b.bin", b}, {"c.txt", "c"}};
  const std::string unchanged = "; any earlier archive of that name is unchanged";
  // A source's first read stores half of 64 KiB, 32768 bytes. Its second read covers the remaining
  // 36 KiB and stores half of that, 18 KiB, so 64 + 18 = 82 KiB, 83968 bytes. In the reported
  // numbering c.txt is source #2.
  const std::vector<CreationRow> rows = {
      {.label = "the first write of the archive fails",
       .fault = {Op::kWrite, 1, Error(EIO), Part::kNothing, {}},
       .failure_line = "cannot write the archive: " + Text(EIO) + unchanged},
      {.label = "a full disk: a later write of the archive stores half",
       .fault = {Op::kWrite, 3, Error(ENOSPC), Part::kHalf, {}},
       .failure_line = "cannot write the archive: " + Text(ENOSPC) + unchanged},
      {.label = "the archive reaches the file-size limit: a write stores half",
       .fault = {Op::kWrite, 1, Error(EFBIG), Part::kHalf, {}},
       .failure_line = "cannot write the archive: " + Text(EFBIG) + unchanged},
      {.label = "the close of the archive fails",
       .fault = {Op::kClose, 1, Error(EIO), Part::kNothing, {}},
       .failure_line = "cannot write the archive: " + Text(EIO) + unchanged},
      {.label = "the rename that puts the archive in place fails",
       .fault = {Op::kRename, 1, Error(EACCES), Part::kNothing, {}},
       .failure_line = "cannot write the archive: " + Text(EACCES) + unchanged},
      {.label = "the archive cannot be created",
       .fault = {Op::kCreate, 1, Error(EACCES), Part::kNothing, {}},
       .failure_line = "cannot write the archive: " + Text(EACCES) + unchanged},
      {.label = "a source cannot be read at all",
       .fault = {Op::kRead, 1, Error(EIO), Part::kNothing, "/src/c.txt"},
       .members = {{"a.bin", a}, {"sub/b.bin", b}},
       .problems = {{ProblemKind::kSourceReadFailed, 2, Error(EIO),
                     Native("/src/c.txt") + ": cannot read the file: " + Text(EIO) + "; left out"}}},
      {.label = "a source's first read stops half way",
       .fault = {Op::kRead, 1, Error(EIO), Part::kHalf, "/src/a.bin"},
       .members = {{"a.bin", a.substr(0, 32 * kKiB)}, {"sub/b.bin", b}, {"c.txt", "c"}},
       .problems = {{ProblemKind::kSourceReadFailed, 1, Error(EIO),
                     Native("/src/a.bin") + ": cannot read the file: " + Text(EIO) +
                         "; stored its first 32768 bytes"}}},
      // Past its first 64 KiB a file is copied file to file: a read that
      // fails there is the source's, not the archive's, and the creation
      // goes on with what was read of it.
      {.label = "a large source's read fails part way through its copy",
       .fault = {Op::kRead, 2, Error(EIO), Part::kHalf, "/src/a.bin"},
       .members = {{"a.bin", a.substr(0, 82 * kKiB)}, {"sub/b.bin", b}, {"c.txt", "c"}},
       .problems = {{ProblemKind::kSourceReadFailed, 1, Error(EIO),
                     Native("/src/a.bin") + ": cannot read the file: " + Text(EIO) +
                         "; stored its first 83968 bytes"}}},
  };
  for (const CreationRow& row : rows) {
    // Each row is run twice: once replacing the earlier out.kvt and once making a new.kvt beside
    // it, so both the kept archive and the lack of a leftover are checked.
    for (const char* name : {"/out/out.kvt", "/out/new.kvt"}) {
      SCOPED_TRACE(row.label + std::string(", ") + name);
      const std::string archive = Native(name);
      MemoryFileSystem fs;
      fs.AddDirectory("/out");
      fs.AddFile("/small/x.txt", Content(5 * kKiB, 9));
      fs.AddFile("/src/a.bin", a);
      fs.AddFile("/src/sub/b.bin", b);
      fs.AddFile("/src/c.txt", "c");
      // An archive of /small's single file is made first, and its result must be 1; its bytes are
      // then the earlier archive that a failed creation must leave as it was.
      ASSERT_EQ(CreateArchive(Native("/out/out.kvt").c_str(), Native("/small/*").c_str(), {}, nullptr, nullptr,
                              Unfit::kRefuse, fs),
                1);
      const std::optional<std::string> previous = fs.Read("/out/out.kvt");

      Fault f = row.fault;
      if (f.name.empty()) f.name = name;  // the file system's own spelling
      // The fault is armed only after the first creation, so it fires in the creation under test
      // and not in the earlier one.
      fs.FailAt(f.op, f.nth, f.error, f.part, f.name);
      Report report;
      const int32_t result =
          CreateArchive(archive.c_str(), Native("/src/*").c_str(), {}, &report, nullptr, Unfit::kRefuse, fs);
      EXPECT_EQ(fs.FaultsPending(), 0u) << "the fault never fired: the row tests nothing";
      if (row.failure_line) {
        EXPECT_EQ(result, KVT_ERR_CREATE);
        EXPECT_EQ(report.failure.kind, ProblemKind::kArchiveCreate);
        EXPECT_EQ(report.failure.path, archive);
        EXPECT_EQ(report.failure.error, row.fault.error) << report.failure.error.Text();
        EXPECT_EQ(DescribeProblem(archive, report.failure, report.header), archive + ": " + *row.failure_line);
        // For new.kvt a failed creation leaves no archive at all, and for out.kvt only the earlier
        // one; either way nothing else may stay in /out.
        EXPECT_EQ(fs.Names("/out"), std::set<std::string>{"out.kvt"}) << "a temporary or an archive was left";
      } else {
        // A source left out is not counted and a source stored in part is: 2 members for the row
        // that cannot read c.txt, 3 for the others.
        EXPECT_EQ(result, static_cast<int32_t>(row.members.size()));
        EXPECT_EQ(report.failure.kind, ProblemKind::kNone);
        ExpectProblems(archive, report, row.problems);
        // substr(5) drops "/out/"; for out.kvt the set collapses to a single name, since the new
        // archive took the earlier one's place.
        EXPECT_EQ(fs.Names("/out"), (std::set<std::string>{"out.kvt", std::string(name).substr(5)}))
            << "a temporary was left";
        // Reading the new archive back checks that each member holds exactly what was read of its
        // source, including the cut-off a.bin.
        EXPECT_TRUE(Members(fs, archive) == row.members) << "the archive does not hold what was read";
      }
      // A creation that succeeds on out.kvt is meant to replace it, so the earlier bytes are
      // compared only when the creation failed or went to new.kvt.
      if (!row.failure_line && std::string(name) == "/out/out.kvt") continue;  // replaced, as it should be
      EXPECT_TRUE(fs.Read("/out/out.kvt") == previous) << "the earlier archive changed";
    }
  }
}

}  // namespace
}  // namespace kvt
