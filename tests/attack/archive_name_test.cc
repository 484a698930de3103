// Archive names that are not plain files. Creation follows a symbolic link
// and replaces what it leads to, the link staying a link; it refuses a FIFO,
// a socket or a device and leaves it as it was. Reading a FIFO is refused
// at once, never waiting for a writer.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "attack_support.h"
#include "create.h"
#include "extract.h"
#include "fault_support.h"
#include "index_reader.h"
#include "kvt_abi.h"
#include "report.h"
#include "test_support.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using attack::Describe;
using attack::Inspect;
using attack::ResultWithin;
using attack::RunKvttool;
using attack::Scratch;
using attack::ToolRun;
using test::MakeDirs;
using test::NamesIn;
using test::RawArchive;
using test::Snapshot;
using test::WriteFile;

// The limit on each call that might block; past it ResultWithin gives no value and a kvttool run
// reports timed out.
constexpr unsigned kSeconds = 5;  // far more than any of these calls needs

// The members of an archive, extracted into a scratch directory, by path.
std::map<std::string, std::string> Extracted(const std::string& archive) {
  // The temporary directory is removed on return, after its snapshot is taken; at least one member
  // must have been extracted.
  test::ScopedTempDir out;
  EXPECT_GT(ExtractArchive(archive.c_str(), out.path().c_str(), {}, nullptr), 0) << archive;
  return Snapshot(out.path());
}

// One line on standard error, naming the archive.
void ExpectOneLineNaming(const ToolRun& run, const std::string& archive) {
  ASSERT_EQ(run.err.size(), 1u) << run.out;
  // rfind at position 0 tests for a prefix: the line must begin "kvttool: <archive>: ".
  EXPECT_EQ(run.err[0].rfind("kvttool: " + archive + ": ", 0), 0u) << run.err[0];
}

void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL, hence the strict comparison.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  // Binding makes the socket's entry at path; closing the descriptor leaves that entry in place
  // with no listener.
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::close(fd);
}

// A source tree and an earlier archive of other content.
class ArchiveNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(tmp_ / "src/sub");
    WriteFile(tmp_ / "src/a.txt", "new a");
    WriteFile(tmp_ / "src/sub/b.txt", "new b");
    MakeDirs(tmp_ / "names");
    MakeDirs(tmp_ / "elsewhere");
    RawArchive earlier;
    // The earlier archive holds other content in its single member, so an archive left unreplaced
    // is told apart from a new one.
    earlier.members = {{"old.txt", "\\", "earlier archive"}};
    earlier_ = earlier.Bytes();
  }

  Scratch tmp_;
  std::string earlier_;
};

TEST_F(ArchiveNameTest, LinkIsFollowedAndItsTargetReplacedTheLinkStaying) {
  struct Case {
    const char* name;
    bool console;
    bool relative;  // the link's target relative to the link's directory
  };
  const Case cases[] = {{"kvttool, relative link", true, true},
                        {"kvttool, absolute link", true, false},
                        {"engine, relative link", false, true},
                        {"engine, absolute link", false, false}};
  const auto sources = Snapshot(tmp_ / "src");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string real = tmp_ / "elsewhere/real.kvt", link = tmp_ / "names/link.kvt";
    WriteFile(real, earlier_);
    // A relative target resolves against names/, so ../elsewhere/real.kvt reaches the same file as
    // the absolute one.
    const std::string points_to = c.relative ? "../elsewhere/real.kvt" : real;
    ASSERT_EQ(::symlink(points_to.c_str(), link.c_str()), 0);

    if (c.console) {
      ToolRun run = RunKvttool({"names/link.kvt", "-a=src/*"}, {tmp_.path()});
      EXPECT_EQ(run.status, 0) << (run.err.empty() ? run.out : run.err[0]);
    } else {
      // The engine returns the count of files archived: 2, a.txt and sub/b.txt.
      EXPECT_EQ(CreateArchive(link.c_str(), (tmp_ / "src/*").c_str(), {}, nullptr), 2);
    }
    const attack::Node after = Inspect(link);
    // The link must still be a link with the same target text, not a regular file put in its
    // place.
    EXPECT_TRUE(S_ISLNK(after.mode) && after.data == points_to) << "the link is now " << Describe(after);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
    // The real file extracts to exactly the source tree, so the earlier content is gone.
    EXPECT_EQ(Extracted(real), sources);
    // No temporary left beside the link or the archive.
    EXPECT_EQ(NamesIn(tmp_ / "names"), std::set<std::string>{"link.kvt"});
    EXPECT_EQ(NamesIn(tmp_ / "elsewhere"), std::set<std::string>{"real.kvt"});
    // Removing the link lets the next case's symlink call succeed; the real file is rewritten by
    // WriteFile at the next pass.
    fs::remove(link);
  }
}

TEST_F(ArchiveNameTest, CreationRefusesAFifoOrASocketAndLeavesIt) {
  struct Case {
    const char* name;
    bool fifo;  // else a socket
    bool console;
  };
  const Case cases[] = {{"FIFO, kvttool", true, true},
                        {"FIFO, engine", true, false},
                        {"socket, kvttool", false, true},
                        {"socket, engine", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = tmp_ / "names/out.kvt";
    if (c.fifo)
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    else
      MakeSocket(name);
    const attack::Node before = Inspect(name);

    if (c.console) {
      ToolRun run = RunKvttool({"names/out.kvt", "-a=src/*"}, {tmp_.path(), false, 022, kSeconds});
      // Opening a FIFO for writing waits for a reader, so a run that blocks is reported here
      // rather than hanging the test.
      if (run.timed_out) {
        ADD_FAILURE() << "kvttool blocked";
      } else {
        EXPECT_EQ(run.status, 2);
        ExpectOneLineNaming(run, "names/out.kvt");
      }
    } else {
      const std::string spec = tmp_ / "src/*";
      const auto result = ResultWithin(kSeconds, [&] {
        return CreateArchive(name.c_str(), spec.c_str(), {}, nullptr);
      });
      ASSERT_TRUE(result.has_value()) << "the creation blocked";
      EXPECT_EQ(*result, KVT_ERR_CREATE);
    }
    const attack::Node after = Inspect(name);
    // Inspect is taken before and after, so any change to the entry fails the comparison.
    EXPECT_TRUE(after == before) << "now " << Describe(after) << "; was " << Describe(before);
    EXPECT_EQ(NamesIn(tmp_ / "names"), std::set<std::string>{"out.kvt"});
    // The entry is removed so the next case can make its own at the same name.
    fs::remove(name);
  }
}

TEST_F(ArchiveNameTest, ReadingAFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = tmp_ / "names/in.kvt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  MakeDirs(tmp_ / "t");
  const std::vector<std::vector<std::string>> runs = {
      {"names/in.kvt", "-v"}, {"names/in.kvt", "-d=t"}, {"../names/in.kvt"}};
  for (const auto& args : runs) {
    SCOPED_TRACE("kvttool " + args[0] + (args.size() > 1 ? " " + args[1] : ""));
    // The single-argument run starts inside t, so its archive name reaches the FIFO through "../".
    const std::string cwd = args.size() > 1 ? tmp_.path() : tmp_ / "t";
    ToolRun run = RunKvttool(args, {cwd, false, 022, kSeconds});
    if (run.timed_out) {
      ADD_FAILURE() << "kvttool blocked";
      continue;
    }
    EXPECT_EQ(run.status, 2);
    ExpectOneLineNaming(run, args[0]);
  }
  const auto extracted = ResultWithin(kSeconds, [&] {
    return ExtractArchive(fifo.c_str(), (tmp_ / "t").c_str(), {}, nullptr);
  });
  // No value, meaning the call blocked, and any code other than KVT_ERR_OPEN both fail this
  // comparison.
  EXPECT_EQ(extracted, std::optional<int32_t>(KVT_ERR_OPEN)) << "extraction: blocked or another result";
  const auto listed = ResultWithin(kSeconds, [&] {
    // The listing callback is never expected to run; it only makes the callback non-null.
    return ListArchive(fifo.c_str(), [](const TArchiveHeader*, const TListItem*) { return 0; }, nullptr);
  });
  EXPECT_EQ(listed, std::optional<int32_t>(KVT_ERR_OPEN)) << "listing: blocked or another result";
  EXPECT_TRUE(S_ISFIFO(Inspect(fifo).mode));
  // t stays empty: no run extracted anything from the FIFO.
  EXPECT_TRUE(fs::is_empty(tmp_ / "t"));
}

// /dev/null as the archive name, in a mount namespace of a child's own with
// a tmpfs over /dev: the real /dev is never touched.
TEST_F(ArchiveNameTest, CreationRefusesADeviceAndLeavesIt) {
  if (!attack::IsRoot()) GTEST_SKIP() << "needs root, to mount a tmpfs over /dev in a mount namespace";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Stdio buffers are flushed before fork, so nothing buffered is written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::ostringstream said;
    // say ends the child: everything said so far goes to the pipe in one write, and _exit skips
    // the test framework's handlers in the child, with status 0 only when the whole text was
    // written.
    auto say = [&](const std::string& text) {
      said << text << '\n';
      const std::string all = said.str();
      ::_exit(::write(fds[1], all.data(), all.size()) == static_cast<ssize_t>(all.size()) ? 0 : 1);
    };
    auto failed = [](const char* what) { return std::string("skip ") + what + ": " + std::strerror(errno); };
    if (::unshare(CLONE_NEWNS) != 0) say(failed("unshare(CLONE_NEWNS)"));
    // Mounts are made private first, so the tmpfs over /dev does not reach the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      say(failed("making mounts private"));
    if (::mount("tmpfs", "/dev", "tmpfs", 0, "size=64k,mode=0755") != 0)
      say(failed("mounting a tmpfs on /dev"));
    // How the device looks after each way of creating over it.
    auto device = [] {
      // The report is "char 1:3" when /dev/null is still that character device, "changed" or
      // "gone" otherwise, with a note when anything else, such as a temporary, is left in /dev.
      struct stat st;
      if (::lstat("/dev/null", &st) != 0) return std::string("gone");
      std::string text = S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3) ? "char 1:3" : "changed";
      std::set<std::string> names;
      for (const auto& e : fs::directory_iterator("/dev")) names.insert(e.path().filename().string());
      return names == std::set<std::string>{"null"} ? text : text + ", other entries in /dev";
    };
    for (bool console : {true, false}) {
      ::unlink("/dev/null");
      // A fresh node each pass lets the engine case start from an unchanged device whatever the
      // tool case did; chmod follows mknod because the umask may strip bits from mknod's mode.
      if (::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 || ::chmod("/dev/null", 0666) != 0)
        say(failed("mknod /dev/null"));
      if (console) {
        ToolRun run = RunKvttool({"/dev/null", "-a=src/*"}, {tmp_.path(), false, 022, kSeconds});
        said << "kvttool status " << run.status << ", " << run.err.size() << " error lines, "
             << device() << '\n';
      } else {
        const auto result = ResultWithin(kSeconds, [&] {
          return CreateArchive("/dev/null", (tmp_ / "src/*").c_str(), {}, nullptr);
        });
        said << "engine result " << (result ? std::to_string(*result) : "none") << ", " << device() << '\n';
      }
    }
    say("done");
  }
  ::close(fds[1]);
  // A failed fork gives -1 and fails here; the child never reaches this line, since say always
  // exits.
  ASSERT_GT(child, 0);
  std::string heard;
  char buffer[512];
  // The parent closed its write end, so the read meets end of file once the child exits.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    heard.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  // A report beginning "skip " means a namespace or mount step failed in the child.
  if (heard.rfind("skip ", 0) == 0) GTEST_SKIP() << heard.substr(5);
  // Both paths refuse, the tool with status 2 and one error line, the engine with KVT_ERR_CREATE,
  // and /dev/null stays device 1:3, alone in /dev.
  EXPECT_EQ(heard, "kvttool status 2, 1 error lines, char 1:3\n"
                   "engine result -300, char 1:3\n"
                   "done\n");
}

}  // namespace
}  // namespace kvt
