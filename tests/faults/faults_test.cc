// Faults while archiving and extracting: a full disk, missing permissions,
// source files that change between the walk and the copy, what the walk
// cannot take (unreadable directories, links, FIFOs, few descriptors, a deep
// tree on a small stack), the process killed in the middle, the archive cut
// short while it is read. Each test checks that nothing already on disk is
// lost and that the outcome is reported: the engine's result and problems,
// and kvttool's exit status and standard error.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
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

// kvttool on a small disk. What the engine reports for each write, close or
// rename that fails is in the tables of tests/engine/fault_table_test.cc.
TEST(DiskFullTest, ExtractionKeepsTheExistingFileAndReportsWhatRanShort) {
  ScopedTempDir tmp;
  const std::string old = Content(2000, 3), keep = Content(300 * kKiB, 1), fresh = Content(300 * kKiB, 2);
  RawArchive a;
  a.members = {{"small.txt", "\\", "fits"}, {"keep.bin", "\\", keep}, {"new.bin", "\\", fresh}};
  const std::string archive = tmp / "a.kvt";
  WriteFile(archive, a.Bytes());
  faults::SmallDisk disk(tmp / "disk", 128 * kKiB);
  const std::string reason = ErrorText(disk.full_error());
  const std::string target = tmp / "disk/t";
  MakeDirs(target);
  WriteFile(target + "/keep.bin", old);

  ToolRun run = RunKvttool({archive, "-d=" + target}, {tmp.path(), false, disk.child_limit()});
  EXPECT_EQ(run.status, 1);
  // The member whose old file was kept is not counted as extracted.
  EXPECT_NE(run.out.find("\n2 file(s) extracted.\n"), std::string::npos) << run.out;
  ExpectLines(run.err, {target + "/keep.bin: only <N> of 307200 bytes written: " + reason +
                            "; member #2 skipped, the existing file is kept unchanged",
                        target + "/new.bin: written short: <N> of 307200 bytes: " + reason +
                            "; member #3 incomplete"});
  // The existing file is whole; the new one holds the start of its member;
  // no temporary is left.
  std::map<std::string, std::string> tree = Snapshot(target);
  EXPECT_EQ(NamesIn(target), (std::set<std::string>{"small.txt", "keep.bin", "new.bin"}));
  EXPECT_TRUE(tree["keep.bin"] == old) << "the existing file was damaged";
  EXPECT_EQ(tree["small.txt"], "fits");
  EXPECT_LT(tree["new.bin"].size(), fresh.size());
  EXPECT_TRUE(fresh.compare(0, tree["new.bin"].size(), tree["new.bin"]) == 0);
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
    ToolRun run = RunKvttool({name, "-a=" + spec}, {tmp.path(), false, disk.child_limit()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("\n-300 file(s) archived.\n"), std::string::npos) << run.out;
    ExpectLines(run.err, {name + ": cannot write the archive: " + reason +
                          "; any earlier archive of that name is unchanged"});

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

// ------------------------------------------------------------------ the walk

// Files below a directory by relative path ("a/b.txt"), with their bytes.
using Tree = std::map<std::string, std::string>;

void Plant(const std::string& base, const Tree& tree) {
  MakeDirs(base);
  for (const auto& [relative, bytes] : tree) {
    MakeDirs(fs::path(base + "/" + relative).parent_path().string());
    WriteFile(base + "/" + relative, bytes);
  }
}

// A tree of `levels` levels: every directory holds f.txt (its own path as
// its content) and, above the last level, the two directories l and r.
Tree BinaryTree(int levels, const std::string& at = "") {
  Tree tree{{at + "f.txt", "in /" + at}};
  if (levels > 1)
    for (const char* side : {"l/", "r/"}) tree.merge(BinaryTree(levels - 1, at + side));
  return tree;
}

// Writes a file `name` in the directory open at dir.
void PutAt(int dir, const char* name, const std::string& bytes) {
  const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << name << ": " << ErrorText(errno);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Makes a chain of `depth` directories "d" below the directory open at dir,
// one level at a time from handles (the deepest paths are far longer than
// PATH_MAX). The handle of the last, which the caller closes; dir itself
// goes.
int ChainBelow(int dir, int depth) {
  for (int level = 1; level <= depth && dir >= 0; ++level) {
    EXPECT_EQ(::mkdirat(dir, "d", 0755), 0) << "level " << level << ": " << ErrorText(errno);
    const int child = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(child, 0) << "level " << level << ": " << ErrorText(errno);
    ::close(dir);
    dir = child;
  }
  return dir;
}

// How deep the chain beside the main one goes: deeper than the walk holds
// handles, so that whichever of the two the walk takes first, it comes back
// to a directory whose handle it let go.
constexpr int kSideDepth = 40;

// base/top.txt, then a chain of `depth` directories "d" with one.txt in the
// first and bottom.txt in the last. With side > 0, the chain's directory at
// that depth has "side" beside it, and a chain of kSideDepth below that
// ending in s.txt.
void MakeChain(const std::string& base, int depth, int side = 0) {
  MakeDirs(base);
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0) << ErrorText(errno);
  PutAt(dir, "top.txt", "top");
  dir = ChainBelow(dir, 1);
  ASSERT_GE(dir, 0);
  PutAt(dir, "one.txt", "one");
  if (side > 0) {
    const int above = ChainBelow(::dup(dir), side - 2);  // the parent of level `side`
    ASSERT_GE(above, 0);
    ASSERT_EQ(::mkdirat(above, "side", 0755), 0) << ErrorText(errno);
    const int bottom = ChainBelow(::openat(above, "side", O_RDONLY | O_DIRECTORY | O_CLOEXEC), kSideDepth);
    ::close(above);
    ASSERT_GE(bottom, 0);
    PutAt(bottom, "s.txt", "beside");
    ::close(bottom);
  }
  // Down the main chain: the levels the side branch made are entered again.
  const int made = side > 0 ? side - 1 : 1;
  for (int level = 2; level <= made && dir >= 0; ++level) {
    const int child = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = child;
  }
  ASSERT_GE(dir, 0) << ErrorText(errno);
  dir = ChainBelow(dir, depth - made);
  ASSERT_GE(dir, 0);
  PutAt(dir, "bottom.txt", "bottom");
  ::close(dir);
}

// The path the walk gives `name` below `depth` levels of the chain.
std::string InChain(int depth, const std::string& name) {
  std::string path = "src/";
  for (int i = 0; i < depth; ++i) path += "d/";
  return path + name;
}

// The path the walk gives s.txt beside a chain with `side`.
std::string BesideChain(int side) {
  std::string below = "side/";
  for (int i = 0; i < kSideDepth; ++i) below += "d/";
  return InChain(side - 1, below + "s.txt");
}

// Removes a tree of any depth, each directory reached from its parent's
// handle and left through "..", so that no path grows with the depth. True
// when all of it is gone.
bool RemoveTree(const std::string& path) {
  int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return errno == ENOENT;
  std::vector<std::string> way;  // the names from path down to dir
  for (;;) {
    // The files here go; the first directory found is entered.
    std::string sub;
    bool ok = true;
    const int copy = ::dup(dir);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
      if (copy >= 0) ::close(copy);
      ::close(dir);
      return false;
    }
    while (const dirent* e = ::readdir(listing)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        sub = name;
        break;
      }
      ok &= ::unlinkat(dir, name.c_str(), 0) == 0;
    }
    ::closedir(listing);
    int next = -1;
    if (ok && !sub.empty()) {
      next = ::openat(dir, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      way.push_back(sub);
    } else if (ok && !way.empty()) {
      // Empty now: up one level, and it goes.
      next = ::openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (next >= 0 && ::unlinkat(next, way.back().c_str(), AT_REMOVEDIR) != 0) {
        ::close(next);
        next = -1;
      }
      way.pop_back();
    }
    ::close(dir);
    if (ok && sub.empty() && way.empty() && next < 0) return ::rmdir(path.c_str()) == 0;
    if (next < 0) return false;
    dir = next;
  }
}

// The count in kvttool's last line of standard output, "N file(s) archived.".
std::optional<int32_t> ArchivedCount(const std::string& out) {
  const std::string tail = " file(s) archived.\n";
  if (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
    return std::nullopt;
  const size_t line = out.find_last_of('\n', out.size() - tail.size());
  const std::string number = out.substr(line + 1, out.size() - tail.size() - line - 1);
  if (number.empty() || number.find_first_not_of("-0123456789") != std::string::npos) return std::nullopt;
  return std::stoi(number);
}

// A creation of the walk's table: the tree, how kvttool runs, and what it
// must report and store.
struct WalkCase {
  std::string label{};
  // Makes the tree below dir, kvttool's working directory, which is owned
  // by the user kvttool runs as.
  std::function<void(const std::string& dir)> make{};
  std::string spec = "src/*";
  bool as_nobody = false;
  bool needs_root = false;  // runs as root, and gives files to nobody (lchown)
  rlim_t open_files = 0;    // ulimit -n
  rlim_t stack = 0;         // ulimit -s, in bytes
  // Done between the walk and the copy: kvttool takes no callback, so the
  // creation runs through the engine, stopped at its start call, and the
  // console's own report of the result gives the lines and the status.
  std::function<void(const std::string& dir)> before_copy{};
  std::vector<std::string> err{};  // standard error in order, each line without "kvttool: "
  int status = 0;
  Tree members{};  // the archive's, with their bytes; none: no archive is written
};

struct WalkOutcome {
  int status = -1;
  std::vector<std::string> err;
  std::optional<int32_t> count;  // the files archived, as told
  bool timed_out = false;
};

WalkOutcome CreateFromTable(const WalkCase& c, const std::string& dir) {
  if (!c.before_copy) {
    ToolOptions options{dir, c.as_nobody};
    options.seconds = 120;  // a walk that blocks is killed, and fails the case
    options.open_files_limit = c.open_files;
    options.stack_limit = c.stack;
    ToolRun run = RunKvttool({"out.kvt", "-a=" + c.spec}, options);
    return {run.status, run.err, ArchivedCount(run.out), run.timed_out};
  }
  test::ScopedCurrentDir cwd(dir);
  ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t, int32_t, int32_t written) {
    if (written == KVT_PROGRESS_START) c.before_copy(dir);
    return 0;
  };
  Report report;
  int32_t result;
  {
    test::Deadline deadline(120);
    result = CreateArchive("out.kvt", c.spec.c_str(), progress, &report, nullptr, Unfit::kLeaveOut);
  }
  faults::ConsoleOutcome shown = faults::ConsoleReport("out.kvt", result, report);
  return {shown.status, shown.err, result, false};
}

TEST(WalkTest, EveryDirectoryOrFileTheWalkCannotTakeIsNamed) {
  ScopedTempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);  // nobody passes through
  struct Umask {                                    // and reads what is planted
    mode_t saved = ::umask(022);
    ~Umask() { ::umask(saved); }
  } umask_022;
  const std::optional<faults::Ids> nobody = faults::LookUpNobody();
  const std::string why_not_nobody =
      IsRoot() ? faults::WhyNobodyCannotRunIn(tmp.path()) : "the tests do not run as root";
  auto own = [&](const std::string& path) {
    ASSERT_TRUE(nobody);
    ASSERT_EQ(::lchown(path.c_str(), nobody->uid, nobody->gid), 0) << path << ": " << ErrorText(errno);
  };
  auto mode = [](const std::string& path, mode_t bits) {
    ASSERT_EQ(::chmod(path.c_str(), bits), 0) << path << ": " << ErrorText(errno);
  };
  auto link = [](const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path << ": " << ErrorText(errno);
  };
  const std::string denied = ErrorText(EACCES);
  const Tree five_levels = BinaryTree(5);
  constexpr int kDepth = 4000;
  constexpr rlim_t kSmallStack = 256 * kKiB;
  const std::string too_deep = ": relative directory longer than 14 characters; left out";

  const WalkCase cases[] = {
      {.label = "a subdirectory of mode 0000, as nobody",
       .make =
           [&](const std::string& dir) {
             Plant(dir + "/src", {{"a.txt", "a"}, {"closed/x", "x"}, {"closed/in/y", "y"}, {"z/c.txt", "c"}});
             mode(dir + "/src/closed", 0);
           },
       .as_nobody = true,
       .err = {"src/closed: cannot read the directory: " + denied + "; the files below it are left out"},
       .status = 1,
       .members = {{"a.txt", "a"}, {"z/c.txt", "c"}}},
      {.label = "a subdirectory of mode 0311 (entered, not read), as nobody",
       .make =
           [&](const std::string& dir) {
             Plant(dir + "/src", {{"a.txt", "a"}, {"pass/x", "x"}, {"pass/in/y", "y"}, {"z/c.txt", "c"}});
             mode(dir + "/src/pass", 0311);
           },
       .as_nobody = true,
       .err = {"src/pass: cannot read the directory: " + denied + "; the files below it are left out"},
       .status = 1,
       .members = {{"a.txt", "a"}, {"z/c.txt", "c"}}},
      {.label = "a base below a directory of mode 0311, as nobody",
       .make =
           [&](const std::string& dir) {
             Plant(dir + "/src", {{"pass/x", "x"}, {"pass/in/y", "y"}, {"pass/in/deeper/w", "w"}});
             mode(dir + "/src/pass", 0311);
           },
       .spec = "src/pass/in/*",
       .as_nobody = true,
       .status = 0,
       .members = {{"y", "y"}, {"deeper/w", "w"}}},
      {.label = "what the walk and the copy leave out, in the order of the paths, as nobody",
       .make =
           [&](const std::string& dir) {
             Plant(dir + "/src", {{"a.txt", "a"},
                                  {"b-secret", "b"},
                                  {"c0000/x", "x"},
                                  {"d0311/y", "y"},
                                  {"e/x.txt", "e"}});
             mode(dir + "/src/b-secret", 0);
             mode(dir + "/src/c0000", 0);
             mode(dir + "/src/d0311", 0311);
           },
       .as_nobody = true,
       // The copy finds b-secret after the walk has named the directories.
       .err = {"src/b-secret: cannot open the file: " + denied + "; left out",
               "src/c0000: cannot read the directory: " + denied + "; the files below it are left out",
               "src/d0311: cannot read the directory: " + denied + "; the files below it are left out"},
       .status = 1,
       .members = {{"a.txt", "a"}, {"e/x.txt", "e"}}},
      {.label = "a missing base directory",
       .make = [](const std::string&) {},
       .spec = "missing/*",
       .err = {"missing: cannot read the directory: " + ErrorText(ENOENT),
               "out.kvt: no file could be archived; no archive written"},
       .status = 2},
      {.label = "a base directory of mode 0000, as nobody",
       .make =
           [&](const std::string& dir) {
             Plant(dir + "/src", {{"a.txt", "a"}});
             mode(dir + "/src", 0);
           },
       .as_nobody = true,
       .err = {"src: cannot read the directory: " + denied,
               "out.kvt: no file could be archived; no archive written"},
       .status = 2},
      {.label = "a symbolic link to a directory",
       .make =
           [&](const std::string& dir) {
             Plant(dir + "/src", {{"a.txt", "a"}});
             Plant(dir + "/elsewhere", {{"x.txt", "x"}});
             link("../elsewhere", dir + "/src/linked");
           },
       .err = {"src/linked: a symbolic link to a directory, not followed; the files below it are left out"},
       .status = 1,
       .members = {{"a.txt", "a"}}},
      {.label = "symbolic links of another user",
       .make =
           [&](const std::string& dir) {
             Plant(dir + "/src", {{"mine.txt", "mine"}});
             Plant(dir + "/private", {{"secret", "root only"}});
             mode(dir + "/private/secret", 0600);
             Plant(dir + "/theirs", {{"file", "nobody's"}});
             own(dir + "/theirs/file");
             link("../private/secret", dir + "/src/bad");  // nobody's, to root's file: not followed
             own(dir + "/src/bad");
             link("../theirs/file", dir + "/src/ok");  // nobody's, to nobody's file: followed
             own(dir + "/src/ok");
             link("../private/secret", dir + "/src/own");  // the running user's: followed
           },
       .needs_root = true,
       .err = {"src/bad: cannot open the file: a symbolic link of another user, to a file that user does "
               "not own: not followed; left out"},
       .status = 1,
       .members = {{"mine.txt", "mine"}, {"ok", "nobody's"}, {"own", "root only"}}},
      {.label = "a FIFO the walk finds",
       .make =
           [&](const std::string& dir) {
             Plant(dir + "/src", {{"a.txt", "a"}, {"sub/c.txt", "c"}});
             ASSERT_EQ(::mkfifo((dir + "/src/pipe").c_str(), 0644), 0);
           },
       .err = {"src/pipe: not a regular file; left out"},
       .status = 1,
       .members = {{"a.txt", "a"}, {"sub/c.txt", "c"}}},
      {.label = "a file the walk saw, a FIFO when it is copied",
       .make = [&](const std::string& dir) {
         Plant(dir + "/src", {{"a.txt", "a"}, {"pipe", "was a file"}, {"sub/c.txt", "c"}});
       },
       .before_copy =
           [](const std::string& dir) {
             fs::remove(dir + "/src/pipe");
             ASSERT_EQ(::mkfifo((dir + "/src/pipe").c_str(), 0644), 0);
           },
       .err = {"src/pipe: not a regular file; left out"},
       .status = 1,
       .members = {{"a.txt", "a"}, {"sub/c.txt", "c"}}},
      {.label = "ulimit -n 8, five levels of directories, two in each",
       .make = [&](const std::string& dir) { Plant(dir + "/src", five_levels); },
       .open_files = 8,
       .status = 0,
       .members = five_levels},
      {.label = "a chain of " + std::to_string(kDepth) +
                " directories, another beside it halfway, ulimit -s 256",
       .make = [&](const std::string& dir) { MakeChain(dir + "/src", kDepth, kDepth / 2); },
       .stack = kSmallStack,
       .err = {InChain(kDepth, "bottom.txt") + too_deep, BesideChain(kDepth / 2) + too_deep},
       .status = 1,
       .members = {{"top.txt", "top"}, {"d/one.txt", "one"}}},
      {.label = "a chain of 200 directories, another beside it halfway, ulimit -n 8",
       .make = [&](const std::string& dir) { MakeChain(dir + "/src", 200, 100); },
       .open_files = 8,
       .err = {InChain(200, "bottom.txt") + too_deep, BesideChain(100) + too_deep},
       .status = 1,
       .members = {{"top.txt", "top"}, {"d/one.txt", "one"}}},
  };

  std::vector<std::string> skipped;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const WalkCase& c = cases[i];
    SCOPED_TRACE(c.label);
    if (c.as_nobody && !why_not_nobody.empty()) {
      skipped.push_back(c.label + ": " + why_not_nobody);
      continue;
    }
    if (c.needs_root && (!IsRoot() || !nobody)) {
      skipped.push_back(c.label + ": needs root and the user nobody, for lchown");
      continue;
    }
    const std::string dir = tmp / std::to_string(i);
    MakeDirs(dir);
    if (c.as_nobody) own(dir);  // nobody writes the archive there
    c.make(dir);
    if (::testing::Test::HasFatalFailure()) return;  // the tree could not be made

    const WalkOutcome got = CreateFromTable(c, dir);
    EXPECT_FALSE(got.timed_out) << "the creation did not end";
    EXPECT_EQ(got.status, c.status)
        << (got.status > 128 ? "killed by signal " + std::to_string(got.status - 128) : std::string("exited"));
    std::vector<std::string> expected_err;
    for (const std::string& line : c.err) expected_err.push_back("kvttool: " + line);
    EXPECT_EQ(got.err, expected_err);
    EXPECT_EQ(got.count, static_cast<int32_t>(c.members.size())) << "the count of files archived";
    const std::string archive = dir + "/out.kvt";
    if (c.members.empty()) {
      EXPECT_FALSE(test::Exists(archive)) << "an archive was written";
    } else if (test::Exists(archive)) {
      EXPECT_EQ(Extracted(archive), c.members);
    } else {
      ADD_FAILURE() << "no archive";
    }
    for (const std::string& name : NamesIn(dir)) EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
    EXPECT_TRUE(RemoveTree(dir)) << "cannot remove " << dir;
  }
  if (!skipped.empty()) {
    std::string list;
    for (const std::string& s : skipped) list += "\n  " + s;
    GTEST_SKIP() << skipped.size() << " of " << std::size(cases) << " cases not run:" << list;
  }
}

// Fewer descriptors than the walk and the copy need: whatever cannot be had
// is named, and the status says all was done only when it was.
TEST(WalkTest, UnderFewDescriptorsEveryFileLeftOutIsNamed) {
  ScopedTempDir tmp;
  const Tree tree = BinaryTree(5);
  Plant(tmp / "src", tree);
  const std::string archive = tmp / "out.kvt";
  const std::string emfile = ErrorText(EMFILE);
  const std::string none_line = "kvttool: out.kvt: no file could be archived; no archive written";
  int partial_runs = 0;
  // Below 4 the dynamic loader itself fails; from 8 on all is archived
  // (EveryDirectoryOrFileTheWalkCannotTakeIsNamed).
  for (rlim_t limit = 4; limit < 8; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    fs::remove(archive);
    ToolOptions options{tmp.path()};
    options.seconds = 120;
    options.open_files_limit = limit;
    const ToolRun run = RunKvttool({"out.kvt", "-a=src/*"}, options);
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(run.status >= 0 && run.status <= 2) << "status " << run.status;
    std::string err;
    for (const std::string& l : run.err) err += "\n  " + l;
    SCOPED_TRACE("standard error:" + err);

    const bool written = test::Exists(archive);
    const Tree members = written ? Extracted(archive) : Tree{};
    for (const auto& [path, bytes] : members)
      EXPECT_TRUE(tree.count(path) && tree.at(path) == bytes) << path << " stored otherwise";
    const std::optional<int32_t> count = ArchivedCount(run.out);
    ASSERT_TRUE(count) << run.out;
    if (written) {
      EXPECT_EQ(*count, static_cast<int32_t>(members.size()));
    } else {
      EXPECT_LE(*count, 0);
    }
    EXPECT_EQ(run.status, !written ? 2 : run.err.empty() ? 0 : 1);
    if (run.err.empty()) {
      EXPECT_EQ(members.size(), tree.size()) << "nothing named, yet files are missing";
    }

    // Each line names a path, the reason is the limit, and the lines go in
    // the order of their paths.
    std::set<std::string> files_named, directories_named;
    bool archive_named = false;
    std::string previous;
    for (const std::string& line : run.err) {
      if (line == none_line) {
        archive_named = true;
        continue;
      }
      EXPECT_NE(line.find(": " + emfile), std::string::npos) << line;
      const std::string prefix = "kvttool: ";
      const size_t end = line.find(": ", prefix.size());
      ASSERT_TRUE(line.rfind(prefix, 0) == 0 && end != std::string::npos) << line;
      const std::string path = line.substr(prefix.size(), end - prefix.size());
      if (path == "out.kvt") {
        archive_named = true;  // the archive itself could not be written
      } else if (line.ends_with("; left out")) {
        files_named.insert(path);
      } else if (line.ends_with("; the files below it are left out") || path == "src") {
        directories_named.insert(path);
      } else {
        ADD_FAILURE() << "a line that names nothing left out: " << line;
      }
      EXPECT_LE(previous, path) << "not in the order of the paths";
      previous = path;
    }
    // Every file missing from the archive is named: by its own line, by a
    // directory above it, or by the line that says no archive was written.
    for (const auto& [relative, bytes] : tree) {
      const std::string path = "src/" + relative;
      if (members.count(relative)) {
        EXPECT_EQ(files_named.count(path), 0u) << path << " is stored and named as left out";
        continue;
      }
      bool named = files_named.count(path) || (!written && archive_named);
      for (const std::string& d : directories_named) named |= path.rfind(d + "/", 0) == 0;
      EXPECT_TRUE(named) << path << " is not in the archive and not named";
    }
    if (members.size() < tree.size()) ++partial_runs;
  }
  EXPECT_GT(partial_runs, 0) << "every limit tried let all be archived: the omissions went untested";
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
