// Faults while archiving and extracting: a full disk, missing permissions,
// source files that change between the walk and the copy, the process killed
// in the middle, the archive cut short while it is read. Each test checks
// that nothing already on disk is lost and that the outcome is reported: the
// engine's result and problems, and kvttool's exit status and standard error.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "create.h"
#include "extract.h"
#include "fault_support.h"
#include "kvt_abi.h"
#include "report.h"
#include "test_support.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using faults::Content;
using faults::IsRoot;
using faults::RunKvttool;
using faults::ToolOptions;
using faults::ToolRun;
using test::MakeDirs;
using test::NamesIn;
using test::RawArchive;
using test::ReadFile;
using test::ScopedTempDir;
using test::Snapshot;
using test::WriteFile;

constexpr size_t kKiB = 1024;

// A regular expression for text in which "<N>" stands for a number.
std::regex Pattern(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  std::string escaped = std::regex_replace(text, special, R"(\$&)");
  size_t at;
  while ((at = escaped.find("<N>")) != std::string::npos) escaped.replace(at, 3, "[0-9]+");
  return std::regex(escaped);
}

// Each line is "kvttool: " and a text that matches its pattern, and there are
// as many lines as patterns.
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
  std::string all;
  for (const std::string& l : lines) all += "\n  " + l;
  ASSERT_EQ(lines.size(), patterns.size()) << "lines:" << all;
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], Pattern("kvttool: " + patterns[i])))
        << "line " << i + 1 << ": " << lines[i] << "\nexpected: " << patterns[i];
}

std::string ErrorText(int error) { return std::strerror(error); }

// The members of an archive, extracted into a scratch directory, by path.
std::map<std::string, std::string> Extracted(const std::string& archive) {
  ScopedTempDir out;
  EXPECT_GE(ExtractArchive(archive.c_str(), out.path().c_str(), {}, nullptr), 0);
  return test::WithoutDirectories(Snapshot(out.path()));
}

// ------------------------------------------------------------ a full disk

TEST(DiskFullTest, ExtractionKeepsTheExistingFileAndReportsWhatRanShort) {
  ScopedTempDir tmp;
  const std::string old = Content(2000, 3), keep = Content(300 * kKiB, 1), fresh = Content(300 * kKiB, 2);
  RawArchive a;
  a.members = {{"small.txt", "\\", "fits"}, {"keep.bin", "\\", keep}, {"new.bin", "\\", fresh}};
  const std::string archive = tmp / "a.kvt";
  WriteFile(archive, a.Bytes());
  faults::SmallDisk disk(tmp / "disk", 128 * kKiB);
  const std::string reason = ErrorText(disk.full_error());

  for (bool console : {false, true}) {
    SCOPED_TRACE(console ? "kvttool" : "engine");
    const std::string target = tmp / "disk/t";
    MakeDirs(target);
    WriteFile(target + "/keep.bin", old);
    const std::vector<std::string> expected_err = {
        target + "/keep.bin: only <N> of 307200 bytes written: " + reason +
            "; member #2 skipped, the existing file is kept unchanged",
        target + "/new.bin: written short: <N> of 307200 bytes: " + reason + "; member #3 incomplete"};
    if (console) {
      ToolRun run = RunKvttool({archive, "-d=" + target}, {tmp.path(), false, disk.child_limit()});
      EXPECT_EQ(run.status, 1);
      // The member whose old file was kept is not counted as extracted.
      EXPECT_NE(run.out.find("\n2 file(s) extracted.\n"), std::string::npos) << run.out;
      ExpectLines(run.err, expected_err);
    } else {
      Report report;
      int32_t result = -1;
      disk.Run([&] { result = ExtractArchive(archive.c_str(), target.c_str(), {}, &report); });
      EXPECT_EQ(result, 2);
      ASSERT_EQ(report.problems.size(), 2u);
      EXPECT_EQ(report.problems[0].kind, ProblemKind::kExistingKept);
      EXPECT_EQ(report.problems[0].index, 2);
      EXPECT_EQ(report.problems[0].error, disk.full_error());
      EXPECT_EQ(report.problems[1].kind, ProblemKind::kMemberShort);
      EXPECT_EQ(report.problems[1].index, 3);
      EXPECT_EQ(report.problems[1].error, disk.full_error());
      faults::ConsoleOutcome shown = faults::ConsoleReport(archive, result, report);
      EXPECT_EQ(shown.status, 1);
      ExpectLines(shown.err, expected_err);
    }
    // The existing file is whole; the new one holds the start of its member;
    // no temporary is left.
    std::map<std::string, std::string> tree = Snapshot(target);
    EXPECT_EQ(NamesIn(target), (std::set<std::string>{"small.txt", "keep.bin", "new.bin"}));
    EXPECT_TRUE(tree["keep.bin"] == old) << "the existing file was damaged";
    EXPECT_EQ(tree["small.txt"], "fits");
    EXPECT_LT(tree["new.bin"].size(), fresh.size());
    EXPECT_TRUE(fresh.compare(0, tree["new.bin"].size(), tree["new.bin"]) == 0);
    fs::remove_all(target);
  }
}

TEST(DiskFullTest, CreationKeepsThePreviousArchiveAndLeavesNoTemporary) {
  ScopedTempDir tmp;
  MakeDirs(tmp / "small");
  MakeDirs(tmp / "src/sub");
  WriteFile(tmp / "small/x.txt", Content(5 * kKiB, 9));
  WriteFile(tmp / "src/a.bin", Content(100 * kKiB, 1));
  WriteFile(tmp / "src/sub/b.bin", Content(100 * kKiB, 2));
  WriteFile(tmp / "src/c.txt", "c");
  faults::SmallDisk disk(tmp / "disk", 128 * kKiB);
  const std::string archive = tmp / "disk/out.kvt", fresh = tmp / "disk/new.kvt";
  const std::string spec = tmp / "src/*";
  ASSERT_EQ(CreateArchive(archive.c_str(), (tmp / "small/*").c_str(), {}, nullptr), 1);
  const std::string previous = ReadFile(archive);
  const std::string reason = ErrorText(disk.full_error());

  for (const std::string& name : {archive, fresh}) {
    SCOPED_TRACE(name);
    const std::string line = name + ": cannot write the archive: " + reason +
                             "; any earlier archive of that name is unchanged";
    Report report;
    int32_t result = 0;
    disk.Run([&] { result = CreateArchive(name.c_str(), spec.c_str(), {}, &report); });
    EXPECT_EQ(result, KVT_ERR_CREATE);
    EXPECT_EQ(report.failure.kind, ProblemKind::kArchiveCreate);
    EXPECT_EQ(report.failure.error, disk.full_error());
    faults::ConsoleOutcome shown = faults::ConsoleReport(name, result, report);
    EXPECT_EQ(shown.status, 2);
    ExpectLines(shown.err, {line});

    ToolRun run = RunKvttool({name, "-a=" + spec}, {tmp.path(), false, disk.child_limit()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("\n-300 file(s) archived.\n"), std::string::npos) << run.out;
    ExpectLines(run.err, {line});

    EXPECT_TRUE(ReadFile(archive) == previous) << "the previous archive changed";
    EXPECT_EQ(NamesIn(tmp / "disk"), std::set<std::string>{"out.kvt"});
  }
}

// kvttool under a shell's `ulimit -f`: SIGXFSZ at its default action, which
// ends a process at its first write beyond the limit. The tool must outlive
// that write (EFBIG) and report it as any other write error.
TEST(FileSizeLimitTest, CreationBeyondTheLimitWithSigxfszAtItsDefaultIsReported) {
  ScopedTempDir tmp;
  MakeDirs(tmp / "src");
  MakeDirs(tmp / "out");
  WriteFile(tmp / "src/a.bin", Content(100 * kKiB, 1));
  WriteFile(tmp / "src/b.bin", Content(100 * kKiB, 2));
  const std::string archive = tmp / "out/big.kvt";
  ToolOptions options{tmp.path(), false, 64 * kKiB};
  options.sigxfsz_default = true;

  ToolRun run = RunKvttool({archive, "-a=" + (tmp / "src/*")}, options);
  EXPECT_EQ(run.status, 2) << (run.status > 128 ? "killed by signal " + std::to_string(run.status - 128)
                                                : std::string("exited"));
  std::string err;
  for (const std::string& l : run.err) err += "\n  " + l;
  ASSERT_EQ(run.err.size(), 1u) << "standard error:" << err;
  EXPECT_EQ(run.err[0].rfind("kvttool: " + archive + ": ", 0), 0u) << run.err[0];
  EXPECT_NE(run.err[0].find(ErrorText(EFBIG)), std::string::npos) << run.err[0];
  EXPECT_EQ(NamesIn(tmp / "out"), std::set<std::string>{}) << "an archive or a temporary was left";
}

// ------------------------------------------------------ permissions (as nobody)

class PermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsRoot()) GTEST_SKIP() << "needs root, to run kvttool as the user nobody";
    // Traversable by nobody; writable only where a test says so.
    ASSERT_EQ(::chmod(tmp_.path().c_str(), 0755), 0);
    if (const std::string why = faults::WhyNobodyCannotRunIn(tmp_.path()); !why.empty())
      GTEST_SKIP() << "kvttool cannot run as nobody: " << why;
  }
  void GiveToNobody(const std::string& path) {
    const passwd* pw = ::getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(::chown(path.c_str(), pw->pw_uid, pw->pw_gid), 0);
  }

  ScopedTempDir tmp_;
};

TEST_F(PermissionTest, ExtractionIntoATargetWithoutWritePermissionChangesNothing) {
  RawArchive a;
  a.members = {{"f.txt", "\\", "new f"}, {"g.txt", "\\", "new g"}, {"h.txt", "\\", "new h"},
               {"i.txt", "/sub", "new i"}};
  const std::string archive = tmp_ / "a.kvt", target = tmp_ / "t";
  WriteFile(archive, a.Bytes());
  MakeDirs(target);
  WriteFile(target + "/f.txt", "old f");  // 0644: nobody may not write it
  WriteFile(target + "/g.txt", "old g");
  ASSERT_EQ(::chmod((target + "/g.txt").c_str(), 0666), 0);  // nobody may write it, not its directory
  const auto before = Snapshot(target);

  ToolRun run = RunKvttool({"a.kvt", "-d=t"}, {tmp_.path(), /*as_nobody=*/true, 0});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\n0 file(s) extracted.\n"), std::string::npos) << run.out;
  const std::string denied = ErrorText(EACCES);
  ExpectLines(run.err, {"t/f.txt: cannot create the file: " + denied + "; member #1 skipped",
                        "t/g.txt: cannot create the file: " + denied + "; member #2 skipped",
                        "t/h.txt: cannot create the file: " + denied + "; member #3 skipped",
                        "t/sub/i.txt: cannot create the directory t/sub: " + denied + "; member #4 skipped"});
  EXPECT_EQ(Snapshot(target), before);
}

// A target that cannot be opened or made stops every member for one reason,
// said once.
TEST_F(PermissionTest, ExtractionIntoATargetThatCannotBeHadSaysSoOnce) {
  RawArchive a;
  a.members = {{"f.txt", "\\", "f"}, {"g.txt", "/sub", "g"}, {"h.txt", "\\", "h"}};
  WriteFile(tmp_ / "a.kvt", a.Bytes());
  MakeDirs(tmp_ / "closed");
  ASSERT_EQ(::chmod((tmp_ / "closed").c_str(), 0700), 0);  // nobody may not enter it
  MakeDirs(tmp_ / "locked");                              // nobody may not write in it
  const std::string denied = ErrorText(EACCES);
  const struct {
    const char* target;
    std::string line;
  } cases[] = {
      {"closed", "closed: cannot open the target directory: " + denied + "; all 3 members skipped"},
      {"locked/t", "locked/t: cannot create the target directory: " + denied + "; all 3 members skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ToolRun run = RunKvttool({"a.kvt", std::string("-d=") + c.target}, {tmp_.path(), /*as_nobody=*/true, 0});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nArchive contains 3 file(s)\n0 file(s) extracted.\n"), std::string::npos)
        << run.out;
    ExpectLines(run.err, {c.line});
  }
  EXPECT_TRUE(NamesIn(tmp_ / "closed").empty());
  EXPECT_TRUE(NamesIn(tmp_ / "locked").empty());
}

TEST_F(PermissionTest, CreationBesideAnArchiveInADirectoryWithoutWritePermissionKeepsIt) {
  MakeDirs(tmp_ / "src");
  WriteFile(tmp_ / "src/a.txt", "a");
  MakeDirs(tmp_ / "d");
  WriteFile(tmp_ / "d/out.kvt", "previous archive");
  ASSERT_EQ(::chmod((tmp_ / "d/out.kvt").c_str(), 0666), 0);  // the file is writable, its directory not

  ToolRun run = RunKvttool({"d/out.kvt", "-a=src/*"}, {tmp_.path(), true, 0});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("\n-300 file(s) archived.\n"), std::string::npos) << run.out;
  ExpectLines(run.err, {"d/out.kvt: cannot write the archive: " + ErrorText(EACCES) +
                        "; any earlier archive of that name is unchanged"});
  EXPECT_EQ(ReadFile(tmp_ / "d/out.kvt"), "previous archive");
  EXPECT_EQ(NamesIn(tmp_ / "d"), std::set<std::string>{"out.kvt"});
}

TEST_F(PermissionTest, UnreadableSourceIsLeftOutAndNamed) {
  MakeDirs(tmp_ / "w/src/sub");
  WriteFile(tmp_ / "w/src/open.txt", "readable");
  WriteFile(tmp_ / "w/src/sub/secret", "not for nobody");
  WriteFile(tmp_ / "w/src/z.txt", "zz");
  ASSERT_EQ(::chmod((tmp_ / "w/src/sub/secret").c_str(), 0), 0);
  GiveToNobody(tmp_ / "w");  // nobody writes the archive there

  ToolRun run = RunKvttool({"out.kvt", "-a=src/*"}, {tmp_ / "w", true, 0});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\n2 file(s) archived.\n"), std::string::npos) << run.out;
  ExpectLines(run.err, {"src/sub/secret: cannot open the file: " + ErrorText(EACCES) + "; left out"});
  EXPECT_EQ(Extracted(tmp_ / "w/out.kvt"),
            (std::map<std::string, std::string>{{"open.txt", "readable"}, {"z.txt", "zz"}}));
  EXPECT_EQ(ReadFile(tmp_ / "w/src/sub/secret"), "not for nobody");
}

// ------------------------------------------- sources that change under the creation

class SourceChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(src_ + "/sub");
    WriteFile(archive_, "previous archive");
  }
  // Creates the archive from src/* with a callback that changes the tree at
  // the given call; returns the result, with the console's report of it.
  int32_t Create(const std::function<void(const char* path, int32_t written)>& change) {
    ProgressFn progress = [&](const char* path, const TArchiveHeader*, int32_t, int32_t, int32_t written) {
      change(path, written);
      return 0;
    };
    report_ = Report{};
    const std::string spec = src_ + "/*";
    int32_t result = CreateArchive(archive_.c_str(), spec.c_str(), progress, &report_);
    shown_ = faults::ConsoleReport(archive_, result, report_);
    return result;
  }

  ScopedTempDir tmp_;
  std::string src_ = tmp_ / "src";
  std::string archive_ = tmp_ / "out.kvt";
  Report report_;
  faults::ConsoleOutcome shown_;
};

TEST_F(SourceChangeTest, FileVanishingBetweenWalkAndCopyIsLeftOutAndNamed) {
  WriteFile(src_ + "/a", Content(700, 1));
  WriteFile(src_ + "/b", Content(900, 2));
  WriteFile(src_ + "/sub/c", Content(1100, 3));
  const std::string gone = src_ + "/b";
  EXPECT_EQ(Create([&](const char*, int32_t written) {
              if (written == KVT_PROGRESS_START) fs::remove(gone);
            }),
            2);
  EXPECT_EQ(shown_.status, 1);
  ExpectLines(shown_.err, {gone + ": cannot open the file: " + ErrorText(ENOENT) + "; left out"});
  EXPECT_EQ(Extracted(archive_),
            (std::map<std::string, std::string>{{"a", Content(700, 1)}, {"sub/c", Content(1100, 3)}}));
}

TEST_F(SourceChangeTest, FilesGrowingOrShrinkingAreStoredAsReadAndNamed) {
  // grows and shrinks change between the walk and the copy: stored as they
  // are when opened; big grows while it is being copied (at its first data
  // call): stored as it was when opened.
  WriteFile(src_ + "/grows", Content(1000, 1));
  WriteFile(src_ + "/shrinks", Content(300 * kKiB, 2));  // beyond the small-file path
  WriteFile(src_ + "/big", Content(3 * 1024 * kKiB, 4));
  WriteFile(src_ + "/sub/steady", Content(2048, 3));
  const std::string grows = src_ + "/grows", shrinks = src_ + "/shrinks", big = src_ + "/big";
  const std::string grown = Content(1000, 1) + Content(400 * kKiB, 7);
  const std::string big_tail = Content(1024 * kKiB, 8);
  bool appended = false;
  EXPECT_EQ(Create([&](const char* path, int32_t written) {
              if (written == KVT_PROGRESS_START) {
                fs::resize_file(shrinks, 100);
                WriteFile(grows, grown);
              }
              if (written >= 0 && path == big && !appended) {
                std::ofstream(big, std::ios::binary | std::ios::app) << big_tail;
                appended = true;
              }
            }),
            4);
  ASSERT_TRUE(appended);
  EXPECT_EQ(shown_.status, 1);
  std::set<std::string> lines(shown_.err.begin(), shown_.err.end());
  EXPECT_EQ(lines, (std::set<std::string>{
                       "kvttool: " + grows + ": size changed while archiving: 1000 bytes found, " +
                           std::to_string(grown.size()) + " stored",
                       "kvttool: " + shrinks + ": size changed while archiving: 307200 bytes found, 100 stored",
                       "kvttool: " + big + ": grew while being archived; its first 3145728 bytes stored"}));
  std::map<std::string, std::string> members = Extracted(archive_);
  EXPECT_EQ(members.size(), 4u);
  EXPECT_TRUE(members["grows"] == grown);
  EXPECT_TRUE(members["shrinks"] == Content(300 * kKiB, 2).substr(0, 100));
  EXPECT_TRUE(members["big"] == Content(3 * 1024 * kKiB, 4)) << members["big"].size() << " bytes";
  EXPECT_TRUE(members["sub/steady"] == Content(2048, 3));
}

TEST_F(SourceChangeTest, FifoInPlaceOfAFileNeitherBlocksNorBreaksTheArchive) {
  WriteFile(src_ + "/a", "aaa");
  WriteFile(src_ + "/pipe", "was a file");
  const std::string pipe = src_ + "/pipe";
  int32_t result;
  {
    test::Deadline deadline(60);  // opening or reading the FIFO must not block
    result = Create([&](const char*, int32_t written) {
      if (written == KVT_PROGRESS_START) {
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
      }
    });
  }
  EXPECT_GE(result, 1);
  EXPECT_EQ(shown_.status, 1);
  ASSERT_EQ(shown_.err.size(), 1u);
  EXPECT_EQ(shown_.err[0].rfind("kvttool: " + pipe + ": ", 0), 0u) << shown_.err[0];
  std::map<std::string, std::string> members = Extracted(archive_);
  EXPECT_EQ(members["a"], "aaa");
  EXPECT_EQ(members.count("pipe") ? members["pipe"] : "", "");  // stored empty, or left out
}

TEST_F(SourceChangeTest, DirectoryInPlaceOfAFileIsLeftOutAndNamed) {
  // A source that has become a directory is that source's problem: the other
  // files are archived, and the message names the source, not the archive.
  WriteFile(src_ + "/a", "aaa");
  WriteFile(src_ + "/b", "bbb");
  WriteFile(src_ + "/sub/c", "ccc");
  const std::string turned = src_ + "/b";
  const int32_t result = Create([&](const char*, int32_t written) {
    if (written == KVT_PROGRESS_START) {
      fs::remove(turned);
      fs::create_directory(turned);
    }
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(shown_.status, 1);
  ASSERT_EQ(shown_.err.size(), 1u);
  EXPECT_EQ(shown_.err[0].rfind("kvttool: " + turned + ": ", 0), 0u) << shown_.err[0];
  if (result == 2)
    EXPECT_EQ(Extracted(archive_), (std::map<std::string, std::string>{{"a", "aaa"}, {"sub/c", "ccc"}}));
  else
    EXPECT_EQ(ReadFile(archive_), "previous archive");  // at least nothing was lost
}

TEST(FifoTest, AnArchiveNamedLikeAFifoIsRefusedWithoutBlockingAndLeftAlone) {
  ScopedTempDir tmp;
  MakeDirs(tmp / "src");
  WriteFile(tmp / "src/a.txt", "abc");
  const std::string archive = tmp / "out.kvt";
  ASSERT_EQ(::mkfifo(archive.c_str(), 0644), 0);
  Report created, listed, extracted;
  {
    test::Deadline deadline(60);  // opening the FIFO would block without a writer
    EXPECT_EQ(CreateArchive(archive.c_str(), (tmp / "src/*").c_str(), {}, &created), KVT_ERR_CREATE);
    EXPECT_EQ(ExtractArchive(archive.c_str(), (tmp / "t").c_str(), {}, &extracted), KVT_ERR_OPEN);
  }
  EXPECT_EQ(created.failure.kind, ProblemKind::kArchiveCreate);
  EXPECT_EQ(extracted.failure.kind, ProblemKind::kArchiveOpen);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(archive)));
  EXPECT_EQ(NamesIn(tmp.path()), (std::set<std::string>{"src", "out.kvt"})) << "no temporary, no target";
  ExpectLines(faults::ConsoleReport(archive, KVT_ERR_CREATE, created).err,
              {archive + ": cannot write the archive: not a regular file; any earlier archive of that "
                         "name is unchanged"});
}

// ------------------------------------------------------------ killed (SIGKILL)

TEST(KilledTest, CreationKilledAtAnyPointLeavesThePreviousArchiveAndNoTemporary) {
  ScopedTempDir tmp;
  const std::string src = tmp / "src", dir = tmp / "d", archive = tmp / "d/out.kvt";
  MakeDirs(src + "/sub");
  MakeDirs(dir);
  WriteFile(src + "/a", Content(5000, 1));
  WriteFile(src + "/big", Content(3 * 1024 * kKiB, 2));
  WriteFile(src + "/sub/c", Content(10, 3));
  const std::string spec = src + "/*";
  ASSERT_EQ(CreateArchive((tmp / "reference.kvt").c_str(), spec.c_str(), {}, nullptr), 3);
  const std::string complete = ReadFile(tmp / "reference.kvt");
  WriteFile(archive, "previous archive");

  const struct {
    const char* label;
    int32_t written;  // the kind of call to stop at: -1, -100, a data call (0), -2
    int32_t index;    // for -100 and data calls: the member
    bool replaced;    // the new archive is in place by then
  } points[] = {
      {"the start call", KVT_PROGRESS_START, 0, false},
      {"before member 2", KVT_PROGRESS_MEMBER, 2, false},
      {"inside the big file's data", 0, 0, false},
      {"before member 3", KVT_PROGRESS_MEMBER, 3, false},
      {"the end call", KVT_PROGRESS_END, 0, true},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.label);
    std::string why;
    const bool killed = faults::KillWhenReached(
        [&](const std::function<void()>& reached) {
          int data_calls = 0;
          ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t index, int32_t size,
                                    int32_t written) {
            // Inside the data of the big file, wherever the walk put it.
            const bool data = written >= 0 && size > (1 << 20) && ++data_calls == 100;
            if ((p.written >= 0 && data) ||
                (p.written < 0 && written == p.written && (p.index == 0 || index == p.index)))
              reached();
            return 0;
          };
          CreateArchive(archive.c_str(), spec.c_str(), progress, nullptr);
        },
        &why);
    ASSERT_TRUE(killed) << why;
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{"out.kvt"}) << "a temporary was left";
    if (p.replaced)
      EXPECT_TRUE(ReadFile(archive) == complete) << "the archive in place is not the complete one";
    else
      EXPECT_EQ(ReadFile(archive), "previous archive");
    WriteFile(archive, "previous archive");
  }
}

TEST(KilledTest, ExtractionKilledWhileReplacingAFileKeepsIt) {
  ScopedTempDir tmp;
  RawArchive a;
  a.members = {{"first", "\\", "1st"}, {"existing.bin", "\\", Content(1024 * kKiB, 1)}};
  const std::string archive = tmp / "a.kvt", target = tmp / "t";
  WriteFile(archive, a.Bytes());
  MakeDirs(target);
  WriteFile(target + "/existing.bin", "old content");
  std::string why;
  ASSERT_TRUE(faults::KillWhenReached(
      [&](const std::function<void()>& reached) {
        ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t index, int32_t, int32_t written) {
          if (index == 2 && written == KVT_PROGRESS_MEMBER) reached();
          return 0;
        };
        ExtractArchive(archive.c_str(), target.c_str(), progress, nullptr);
      },
      &why))
      << why;
  EXPECT_EQ(Snapshot(target),
            (std::map<std::string, std::string>{{"first", "1st"}, {"existing.bin", "old content"}}));
}

// ------------------------------------------------ the archive cut short while read

TEST(TruncatedTest, ArchiveCutShortDuringExtractionKeepsExistingFilesAndIsReported) {
  ScopedTempDir tmp;
  // Small members are read ahead in blocks of 256 KiB; m2 is larger, so its
  // data are read from the archive after the cut.
  const std::string m2 = Content(300 * kKiB, 2);
  RawArchive a;
  a.members = {{"m1", "\\", "first"}, {"m2", "\\", m2}, {"m3", "\\", "third"}};
  const std::string archive = tmp / "a.kvt", target = tmp / "t";
  const std::string bytes = a.Bytes();
  const uint64_t cut = 16 + 3 * 53 + 5 + 1000;  // 1000 bytes into m2's data
  const std::string old_m2 = "m2 before the extraction", old_m3 = "m3 before";

  for (bool console_report : {false, true}) {
    SCOPED_TRACE(console_report ? "console report" : "engine");
    WriteFile(archive, bytes);
    fs::remove_all(target);
    MakeDirs(target);
    WriteFile(target + "/m2", old_m2);
    ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t index, int32_t, int32_t written) {
      if (index == 2 && written == KVT_PROGRESS_MEMBER) fs::resize_file(archive, cut);
      return 0;
    };
    Report report;
    const int32_t result = ExtractArchive(archive.c_str(), target.c_str(), progress, &report);
    std::map<std::string, std::string> tree = Snapshot(target);
    EXPECT_EQ(NamesIn(target), (std::set<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(tree["m1"], "first");
    // m2 existed: its new content cannot be written whole, so it is kept.
    EXPECT_TRUE(tree["m2"] == old_m2) << "an existing file was replaced by a member cut short: it holds "
                                      << tree["m2"].size() << " bytes";
    // m3 is new: it is written with what there is (nothing), and reported.
    EXPECT_EQ(tree["m3"], "");
    EXPECT_GE(result, 2);
    std::map<int32_t, ProblemKind> problems;
    for (const Problem& p : report.problems) problems[p.index] = p.kind;
    EXPECT_EQ(problems.count(1), 0u);
    EXPECT_EQ(problems.count(2), 1u) << "the member cut short is not reported";
    EXPECT_EQ(problems[3], ProblemKind::kMemberShort);
    if (console_report) {
      faults::ConsoleOutcome shown = faults::ConsoleReport(archive, result, report);
      EXPECT_EQ(shown.status, 1);
      ASSERT_EQ(shown.err.size(), 2u);
      EXPECT_EQ(shown.err[0].rfind("kvttool: " + target + "/m2: ", 0), 0u) << shown.err[0];
      EXPECT_EQ(shown.err[1], "kvttool: " + target +
                                  "/m3: written short: 0 of 5 bytes: the archive ends early; member #3 incomplete");
    }
  }
}

}  // namespace
}  // namespace kvt
