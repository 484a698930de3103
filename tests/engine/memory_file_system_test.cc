// The memory file system where the engine's tests lean on it: open handles
// outliving their names, a directory handle that a link swapped in cannot
// redirect, O_EXCL creation, links refused on the way in and judged by their
// owner when followed, replacement files and archives, and the faults and
// the hook that the fault tables drive.
#include "memory_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kvt::test {
namespace {

using platform::Directory;
using platform::Error;
using platform::File;
using platform::PathKind;
using Op = MemoryFileSystem::Op;
using Part = MemoryFileSystem::Part;

Directory OpenDir(MemoryFileSystem& fs, const std::string& path) {
  Error error;
  Directory dir = fs.OpenDirectory(path, &error);
  EXPECT_TRUE(dir.is_open()) << path << ": " << error.Text();
  return dir;
}

std::string ReadAll(File& f) {
  std::string bytes(64, '\0');
  platform::IoResult r = f.ReadAt(bytes.data(), bytes.size(), 0);
  EXPECT_FALSE(r.error) << r.error.Text();
  bytes.resize(static_cast<size_t>(r.bytes));
  return bytes;
}

void Write(File& f, const std::string& bytes) {
  platform::IoResult r = f.WriteAll(bytes.data(), bytes.size());
  EXPECT_FALSE(r.error) << r.error.Text();
  EXPECT_EQ(r.bytes, bytes.size());
}

TEST(MemoryFileSystemTest, OpenFilesKeepTheirNodesWhenTheNameIsRemovedOrRenamed) {
  MemoryFileSystem fs;
  fs.AddFile("/d/kept", "kept bytes");
  Directory d = OpenDir(fs, "/d");
  Error error;
  File reading = d.OpenForReading("kept", false, &error);
  File writing = d.CreateNew("new", &error);
  ASSERT_TRUE(reading.is_open() && writing.is_open());

  ASSERT_TRUE(fs.Remove("/d/kept"));
  ASSERT_TRUE(fs.Rename("/d/new", "/d/renamed"));
  EXPECT_EQ(ReadAll(reading), "kept bytes");
  Write(writing, "written after the rename");
  EXPECT_EQ(fs.Read("/d/renamed"), "written after the rename");
  EXPECT_EQ(fs.Kind("/d/kept"), PathKind::kMissing);
  EXPECT_EQ(fs.Names("/d"), (std::set<std::string>{"renamed"}));
}

// What was opened is what is used: a directory renamed away and a link to
// elsewhere put in its place changes nothing for calls through its handle.
TEST(MemoryFileSystemTest, ADirectoryHandleIsNotRedirectedByALinkSwappedInForItsName) {
  MemoryFileSystem fs;
  fs.AddDirectory("/t/sub");
  fs.AddDirectory("/elsewhere/sub");
  Directory t = OpenDir(fs, "/t");
  ASSERT_TRUE(fs.Rename("/t", "/moved"));
  fs.AddLink("/t", "/elsewhere");

  Error error;
  File f = t.CreateNew("f", &error);
  ASSERT_TRUE(f.is_open()) << error.Text();
  EXPECT_FALSE(t.MakeChild("made"));
  Directory sub = t.OpenChild("sub", &error);
  ASSERT_TRUE(sub.is_open()) << error.Text();
  EXPECT_FALSE(sub.MakeChild("below"));

  EXPECT_EQ(fs.Names("/moved"), (std::set<std::string>{"f", "made", "sub"}));
  EXPECT_EQ(fs.Kind("/moved/sub/below"), PathKind::kDirectory);
  EXPECT_EQ(fs.Names("/elsewhere"), (std::set<std::string>{"sub"}));
  EXPECT_TRUE(fs.Names("/elsewhere/sub").empty());
  // A path, unlike a handle, goes where the link leads.
  EXPECT_EQ(OpenDir(fs, "/t").Probe("sub"), PathKind::kDirectory);
  EXPECT_EQ(OpenDir(fs, "/t").Probe("f"), PathKind::kMissing);
}

TEST(MemoryFileSystemTest, CreateNewRefusesAnyNameThatIsTakenAndChangesNothing) {
  MemoryFileSystem fs;
  fs.AddFile("/d/file", "old");
  fs.AddDirectory("/d/dir");
  fs.AddLink("/d/link", "file");
  fs.AddLink("/d/dangling", "nowhere");
  fs.AddOther("/d/fifo");
  const auto before = fs.Snapshot();
  Directory d = OpenDir(fs, "/d");
  for (const char* name : {"file", "dir", "link", "dangling", "fifo"}) {
    SCOPED_TRACE(name);
    Error error;
    EXPECT_FALSE(d.CreateNew(name, &error).is_open());
    EXPECT_EQ(error, platform::kErrorExists);
  }
  EXPECT_EQ(fs.Snapshot(), before);
  EXPECT_EQ(fs.Calls(Op::kCreate), 5);
}

TEST(MemoryFileSystemTest, OpenChildRefusesLinksAndClimbingOnTheWayIn) {
  MemoryFileSystem fs;
  fs.AddDirectory("/t/a/b");
  fs.AddDirectory("/outside/b");
  fs.AddLink("/t/link", "/outside");
  fs.AddLink("/t/a/up", "..");
  fs.AddFile("/t/file", "x");
  Directory t = OpenDir(fs, "/t");
  const struct {
    const char* relative;
    int error;  // 0: opened
  } cases[] = {
      {"a/b", 0},         {"a//./b", 0},        {".", 0},          {"link", ELOOP},
      {"link/b", ELOOP},  {"a/up/a", ELOOP},    {"a/../a", EXDEV}, {"..", EXDEV},
      {"file", ENOTDIR},  {"missing", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    Error error;
    Directory child = t.OpenChild(c.relative, &error);
    EXPECT_EQ(child.is_open(), c.error == 0);
    EXPECT_EQ(error, Error(c.error));
  }
}

// A link is followed only on request, and then only for its owner or to a
// file of its owner's.
TEST(MemoryFileSystemTest, OpenForReadingFollowsALinkOnlyOnRequestAndByTheOwnerRule) {
  const uint32_t me = MemoryFileSystem::kUser, other = 2000;
  const struct {
    const char* label;
    uint32_t link_owner, file_owner;
    bool follow;
    Error error;
  } cases[] = {
      {"not followed", me, me, false, Error(ELOOP)},
      {"my link to another's file", me, other, true, Error()},
      {"another's link to their file", other, other, true, Error()},
      {"another's link to my file", other, me, true, platform::kErrorUntrustedLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem fs;
    fs.AddFile("/private/secret", "secret", c.file_owner);
    fs.AddLink("/src/link", "../private/secret", c.link_owner);
    Error error;
    File f = OpenDir(fs, "/src").OpenForReading("link", c.follow, &error);
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(f.is_open(), !c.error);
    if (f.is_open()) {
      EXPECT_EQ(ReadAll(f), "secret");
    }
  }
}

TEST(MemoryFileSystemTest, RemoveCreatedRemovesOnlyTheFileItMade) {
  MemoryFileSystem fs;
  fs.AddDirectory("/d");
  Directory d = OpenDir(fs, "/d");
  Error error;
  File mine = d.CreateNew("f", &error);
  ASSERT_TRUE(mine.is_open());
  ASSERT_TRUE(fs.Remove("/d/f"));
  fs.AddFile("/d/f", "someone else's");
  EXPECT_EQ(d.RemoveCreated("f", mine), platform::kErrorExists);
  EXPECT_EQ(fs.Read("/d/f"), "someone else's");

  File second = d.CreateNew("g", &error);
  EXPECT_FALSE(d.RemoveCreated("g", second));
  EXPECT_EQ(fs.Names("/d"), (std::set<std::string>{"f"}));
}

// A replacement lives under a hidden name beside the one it replaces; a
// commit that fails at its close or its rename keeps the old file, and the
// temporary goes with the object.
TEST(MemoryFileSystemTest, AReplacementTakesThePlaceOnlyWhenItsCommitSucceeds) {
  const struct {
    const char* label;
    Op fail;  // kOpen: no fault
    bool replaced;
  } cases[] = {{"committed", Op::kOpen, true}, {"close fails", Op::kClose, false},
               {"rename fails", Op::kRename, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem fs;
    fs.AddFile("/d/f", "old");
    Directory d = OpenDir(fs, "/d");
    if (c.fail != Op::kOpen) fs.FailAt(c.fail, 1, Error(EIO), Part::kNothing, "/d/f");
    Error error;
    {
      std::unique_ptr<platform::Replacement> r = d.Replace("f", &error);
      ASSERT_TRUE(r) << error.Text();
      Write(r->file(), "new");
      const std::set<std::string> names = fs.Names("/d");
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names.begin()->front(), '.') << "the temporary is not hidden: " << *names.begin();
      EXPECT_EQ(fs.Read("/d/f"), "old");
      EXPECT_EQ(r->Commit(true), c.replaced ? Error() : Error(EIO));
    }
    EXPECT_EQ(fs.Names("/d"), std::set<std::string>{"f"});
    EXPECT_EQ(fs.Read("/d/f"), c.replaced ? "new" : "old");
  }
}

TEST(MemoryFileSystemTest, ReplaceArchiveFollowsALinkAndRefusesWhatIsNotARegularFile) {
  MemoryFileSystem fs;
  fs.AddFile("/real/a.kvt", "old archive");
  fs.AddLink("/d/link.kvt", "../real/a.kvt");
  fs.AddLink("/d/dangling.kvt", "gone.kvt");
  fs.AddOther("/d/fifo.kvt");
  fs.AddDirectory("/d/dir.kvt");
  const auto before = fs.Snapshot();
  const struct {
    const char* path;
    Error error;
  } refused[] = {{"/d/fifo.kvt", platform::kErrorNotRegular},
                 {"/d/dir.kvt", platform::kErrorNotRegular},
                 {"/d/dangling.kvt", platform::kErrorDanglingLink},
                 {"/missing/a.kvt", Error(ENOENT)}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    Error error;
    EXPECT_EQ(fs.ReplaceArchive(c.path, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(fs.Snapshot(), before);

  Error error;
  std::unique_ptr<platform::Replacement> r = fs.ReplaceArchive("/d/link.kvt", &error);
  ASSERT_TRUE(r) << error.Text();
  Write(r->file(), "new archive");
  EXPECT_EQ(fs.Names("/real").size(), 2u) << "the temporary goes beside the link's target";
  ASSERT_FALSE(r->Commit(true));
  r.reset();
  EXPECT_EQ(fs.Kind("/d/link.kvt"), PathKind::kLink);
  EXPECT_EQ(fs.Read("/real/a.kvt"), "new archive");
  EXPECT_EQ(fs.Names("/real"), std::set<std::string>{"a.kvt"});
}

// The nth call of a kind fails, counted from when the fault is set and, with
// a name, among the calls on that name only; a failing write stores nothing
// or half, as asked.
TEST(MemoryFileSystemTest, TheNthCallOfAKindFailsAsAsked) {
  const struct {
    const char* label;
    Part part;
    std::string name;  // the fault's
    std::string stored;
  } cases[] = {
      {"nothing stored", Part::kNothing, "", "aaaa" "cccc"},
      {"half stored", Part::kHalf, "", "aaaa" "bb" "cccc"},
      {"counted on its name", Part::kNothing, "/d/f", "aaaa" "cccc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem fs;
    fs.AddDirectory("/d");
    Directory d = OpenDir(fs, "/d");
    Error error;
    File other = d.CreateNew("other", &error);
    File f = d.CreateNew("f", &error);
    Write(f, "zz");  // before the fault: not counted
    fs.FailAt(Op::kWrite, 2, Error(ENOSPC), c.part, c.name);
    if (!c.name.empty()) Write(other, "not counted");
    Write(f, "aaaa");
    platform::IoResult failed = f.WriteAll("bbbb", 4);
    EXPECT_EQ(failed.error, Error(ENOSPC));
    EXPECT_EQ(failed.bytes, c.part == Part::kHalf ? 2u : 0u);
    EXPECT_EQ(fs.FaultsPending(), 0u);
    Write(f, "cccc");  // the fault fired once
    EXPECT_EQ(fs.Read("/d/f"), "zz" + c.stored);
    EXPECT_EQ(fs.Calls(Op::kWrite), c.name.empty() ? 4 : 5);
  }
}

TEST(MemoryFileSystemTest, AShortReadGivesHalfThenTheError) {
  MemoryFileSystem fs;
  fs.AddFile("/a", "0123456789");
  Error error;
  File f = fs.OpenRead("/a", &error);
  ASSERT_TRUE(f.is_open());
  fs.FailAt(Op::kRead, 1, Error(EIO), Part::kHalf);
  EXPECT_EQ(fs.FaultsPending(), 1u);
  char buffer[10];
  platform::IoResult r = f.ReadSome(buffer, sizeof buffer);
  EXPECT_EQ(r.error, Error(EIO));
  ASSERT_EQ(r.bytes, 5u);
  EXPECT_EQ(std::string(buffer, 5), "01234");
  EXPECT_EQ(fs.FaultsPending(), 0u);
  r = f.ReadSome(buffer, sizeof buffer);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(r.bytes)), "56789");
}

// The hook runs before the call with the tree unlocked: what it changes is
// what the call meets.
TEST(MemoryFileSystemTest, TheHookChangesTheTreeBeforeTheCall) {
  MemoryFileSystem fs;
  fs.AddDirectory("/t");
  Directory t = OpenDir(fs, "/t");
  std::vector<std::string> seen;
  fs.BeforeCall([&](Op op, std::string_view name) {
    seen.emplace_back(name);
    if (op == Op::kCreate) fs.AddFile("/t/f", "there first");
  });
  Error error;
  EXPECT_FALSE(t.CreateNew("f", &error).is_open());
  EXPECT_EQ(error, platform::kErrorExists);
  EXPECT_EQ(fs.Read("/t/f"), "there first");
  EXPECT_EQ(seen, std::vector<std::string>{"/t/f"});
}

}  // namespace
}  // namespace kvt::test
