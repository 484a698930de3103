// The file-system layer on its own: copies, replacement files, directory
// handles and error texts. On Linux each test runs twice: with Linux's own
// calls (copy_file_range, O_TMPFILE, openat2, O_PATH and /proc) and with the
// portable POSIX code that other systems run and that Linux falls back to.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "create.h"
#include "extract.h"
#include "index_reader.h"
#include "path_rules.h"
#include "platform/file_system.h"
#ifdef __linux__
#include "platform/linux_calls.h"
#endif
#include "records.h"
#include "test_support.h"

namespace kvt::platform {
namespace {

using test::Content;
using test::MakeDirs;
using test::NamesIn;
using test::ReadFile;
using test::ScopedTempDir;
using test::WriteFile;

// The ways the layer can run on this system: on Linux with its own calls and
// without them; elsewhere the one way.
struct Way {
  const char* name;
  bool linux_calls;
};
#ifdef __linux__
const Way kWays[] = {{"with the Linux calls", true}, {"portable POSIX code", false}};
#else
const Way kWays[] = {{"the system's calls", true}};
#endif

// Runs the layer one way for the life of the object.
class RunWay {
 public:
  explicit RunWay(const Way& way) : trace_(__FILE__, __LINE__, way.name) {
#ifdef __linux__
    UseLinuxCalls(way.linux_calls);
#endif
  }
  ~RunWay() {
#ifdef __linux__
    UseLinuxCalls(true);
#endif
  }

 private:
  ::testing::ScopedTrace trace_;
};

FileSystem& System() { return FileSystem::System(); }

File OpenWritable(const std::string& path) {
  Error error;
  Directory dir = System().OpenDirectory(DirectoryPart(path), &error);
  EXPECT_TRUE(dir.is_open()) << error.Text();
  File f = dir.CreateNew(FileNamePart(path), &error);
  EXPECT_TRUE(f.is_open()) << error.Text();
  return f;
}

// Copies from an offset or from the input's position, across more than one
// buffer's worth, and up to the end when more is asked than there is.
TEST(CopierTest, CopiesFromAnOffsetOrThePositionUpToTheEnd) {
  const std::string data = Content(700 * 1024 + 3, 5);
  for (const Way& way : kWays) {
    RunWay run(way);
    ScopedTempDir tmp;
    WriteFile(tmp / "in", data);
    Error error;
    File in = System().OpenRead(tmp / "in", &error);
    ASSERT_TRUE(in.is_open()) << error.Text();
    Copier copier(System());

    File out = OpenWritable(tmp / "at");
    ASSERT_EQ(out.WriteAll("head", 4).error, Error());
    IoResult r = copier.CopyAt(in, 1000, out, 600 * 1024);
    EXPECT_EQ(r.bytes, 600u * 1024);
    EXPECT_EQ(r.error, Error());
    r = copier.CopyAt(in, data.size() - 10, out, 1 << 20);  // more than is left
    EXPECT_EQ(r.bytes, 10u);
    EXPECT_EQ(r.error, Error());
    ASSERT_FALSE(out.Close());
    EXPECT_EQ(ReadFile(tmp / "at"),
              "head" + data.substr(1000, 600 * 1024) + data.substr(data.size() - 10));

    // From the input's position, which moves on with the copy.
    ASSERT_FALSE(in.Seek(7));
    File stream = OpenWritable(tmp / "stream");
    r = copier.CopyStream(in, stream, 300 * 1024);
    EXPECT_EQ(r.bytes, 300u * 1024);
    r = copier.CopyStream(in, stream, 1 << 20);
    EXPECT_EQ(r.bytes, data.size() - 7 - 300 * 1024);
    EXPECT_EQ(r.error, Error());
    ASSERT_FALSE(stream.Close());
    EXPECT_EQ(ReadFile(tmp / "stream"), data.substr(7));
  }
}

#ifdef __linux__
// A file of /proc says it is empty and copy_file_range copies none of it:
// the copy reads on through the buffer and finds the real end.
TEST(CopierTest, FileThatTheKernelDoesNotCopyIsReadThroughTheBuffer) {
  for (const Way& way : kWays) {
    RunWay run(way);
    ScopedTempDir tmp;
    Error error;
    File in = System().OpenRead("/proc/self/status", &error);
    ASSERT_TRUE(in.is_open()) << error.Text();
    File out = OpenWritable(tmp / "status");
    Copier copier(System());
    IoResult r = copier.CopyStream(in, out, 1 << 20);
    EXPECT_EQ(r.error, Error());
    EXPECT_GT(r.bytes, 0u);
    ASSERT_FALSE(out.Close());
    EXPECT_EQ(ReadFile(tmp / "status").rfind("Name:", 0), 0u);
  }
}
#endif

TEST(ReplacementFileTest, CommitPutsTheNewFileInPlaceAndADroppedOneLeavesNothing) {
  for (const Way& way : kWays) {
    RunWay run(way);
    ScopedTempDir tmp;
    WriteFile(tmp / "kept", "old");
    WriteFile(tmp / "replaced", "old");
    Error error;
    Directory dir = System().OpenDirectory(tmp.path(), &error);
    ASSERT_TRUE(dir.is_open()) << error.Text();
    {
      std::unique_ptr<Replacement> dropped = dir.Replace("kept", &error);
      ASSERT_TRUE(dropped) << error.Text();
      ASSERT_FALSE(dropped->file().WriteAll("new", 3).error);
    }
    EXPECT_EQ(ReadFile(tmp / "kept"), "old");
    EXPECT_EQ(NamesIn(tmp.path()), (std::set<std::string>{"kept", "replaced"}));

    std::unique_ptr<Replacement> replacement = dir.Replace("replaced", &error);
    ASSERT_TRUE(replacement) << error.Text();
    ASSERT_FALSE(replacement->file().WriteAll("new", 3).error);
    const std::set<std::string> while_written = NamesIn(tmp.path());
    if (!way.linux_calls) {
      // A named temporary, hidden, beside the name it replaces.
      ASSERT_EQ(while_written.size(), 3u);
      std::set<std::string> others = while_written;
      others.erase("kept");
      others.erase("replaced");
      const std::string temporary = *others.begin();
      EXPECT_EQ(temporary.rfind(".replaced.", 0), 0u) << temporary;
      EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tmp") << temporary;
    }
    EXPECT_EQ(ReadFile(tmp / "replaced"), "old");
    ASSERT_FALSE(replacement->Commit(/*durable=*/true));
    EXPECT_EQ(ReadFile(tmp / "replaced"), "new");
    EXPECT_EQ(NamesIn(tmp.path()), (std::set<std::string>{"kept", "replaced"}));
  }
}

#ifndef _WIN32
// The archive named through a symbolic link: the file the link leads to is
// replaced in its own directory, the link stays, and a link that leads to
// nothing is refused.
TEST(ReplacementFileTest, ArchiveNamedThroughALinkReplacesTheFileItLeadsTo) {
  for (const Way& way : kWays) {
    RunWay run(way);
    ScopedTempDir tmp;
    MakeDirs(tmp / "real");
    WriteFile(tmp / "real/a.kvt", "old");
    ASSERT_EQ(::chmod((tmp / "real/a.kvt").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real/a.kvt", (tmp / "link.kvt").c_str()), 0);
    Error error;
    std::unique_ptr<Replacement> archive = System().ReplaceArchive(tmp / "link.kvt", &error);
    ASSERT_TRUE(archive) << error.Text();
    ASSERT_FALSE(archive->file().WriteAll("new", 3).error);
    ASSERT_FALSE(archive->Commit(/*durable=*/false));
    EXPECT_EQ(ReadFile(tmp / "real/a.kvt"), "new");
    struct stat st;
    ASSERT_EQ(::lstat((tmp / "link.kvt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((tmp / "real/a.kvt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777 & ~0640u, 0u) << "no more permissions than it had";
    EXPECT_EQ(NamesIn(tmp / "real"), std::set<std::string>{"a.kvt"});

    ASSERT_EQ(::symlink("nowhere", (tmp / "dangling.kvt").c_str()), 0);
    EXPECT_FALSE(System().ReplaceArchive(tmp / "dangling.kvt", &error));
    EXPECT_EQ(error, kErrorDanglingLink);
    EXPECT_FALSE(System().ReplaceArchive(tmp / "real", &error));
    EXPECT_EQ(error, kErrorNotRegular);
  }
}

// A path of several names below a directory handle is opened whole, and
// refused when any name on it is a link or climbs out.
TEST(DirectoryTest, OpenChildTakesSeveralNamesAndRefusesLinksOnTheWay) {
  for (const Way& way : kWays) {
    RunWay run(way);
    ScopedTempDir tmp;
    MakeDirs(tmp / "a/b/c");
    MakeDirs(tmp / "outside");
    WriteFile(tmp / "a/b/c/f", "f");
    ASSERT_EQ(::symlink("../../outside", (tmp / "a/b/link").c_str()), 0);
    Error error;
    Directory root = System().OpenDirectory(tmp / "a", &error);
    ASSERT_TRUE(root.is_open()) << error.Text();

    Directory c = root.OpenChild("b/c", &error);
    ASSERT_TRUE(c.is_open()) << error.Text();
    EXPECT_EQ(c.Probe("f"), PathKind::kFile);
    EXPECT_TRUE(root.OpenChild("b/./c/", &error).is_open()) << error.Text();
    EXPECT_FALSE(root.OpenChild("b/link", &error).is_open());
    EXPECT_TRUE(error);
    EXPECT_FALSE(root.OpenChild("b/link/x", &error).is_open());
    EXPECT_FALSE(root.OpenChild("b/../../outside", &error).is_open());
    // ".." alone leads up as surely: refused, not the one-name shortcut.
    EXPECT_FALSE(root.OpenChild("..", &error).is_open());
    EXPECT_FALSE(root.OpenChild("b/..", &error).is_open());
    EXPECT_FALSE(root.OpenChild("b/missing", &error).is_open());
    EXPECT_EQ(error, Error(ENOENT));
  }
}

TEST(ErrorTextTest, TheLayersOwnErrorsAndTheSystemsAreNamed) {
  EXPECT_EQ(kErrorNotRegular.Text(), "not a regular file");
  EXPECT_EQ(kErrorDanglingLink.Text(), "a symbolic link that leads to nothing");
  EXPECT_EQ(Error(ENOENT).Text(), std::strerror(ENOENT));
  EXPECT_EQ(Error(ENOSPC).Text(), std::strerror(ENOSPC));
}
#endif

// An archive's members as "directory|name|bytes", in the order stored.
std::vector<std::string> Members(const std::string& archive) {
  auto index = NewIndex();
  std::vector<std::string> out;
  const int32_t count = ParseKVTArchive(archive.c_str(), &index->header, index->entries, index->offsets);
  const std::string bytes = ReadFile(archive);
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(std::string(FieldText(index->entries[i].Destination)) + "|" +
                  std::string(FieldText(index->entries[i].FileName)) + "|" +
                  bytes.substr(index->offsets[i].StartOffset, index->entries[i].FileSize));
  }
  return out;
}

// A round trip through the engine stores and writes the same each way: a
// creation that replaces an archive, with small and large files in nested
// directories, and an extraction over files that are there.
TEST(FileSystemWaysTest, CreationAndExtractionGiveTheSameResultEachWay) {
  std::vector<std::set<std::string>> archives;
  for (const Way& way : kWays) {
    RunWay run(way);
    ScopedTempDir tmp;
    MakeDirs(tmp / "src/one/two");
    WriteFile(tmp / "src/small", "small");
    WriteFile(tmp / "src/one/big", Content(900 * 1024, 1));
    WriteFile(tmp / "src/one/two/mid", Content(70 * 1024, 2));
    const std::string archive = tmp / "a.kvt";
    WriteFile(archive, "an earlier archive");
    ASSERT_EQ(CreateArchive(archive.c_str(), (tmp / "src/*").c_str(), {}, nullptr), 3);
    const std::vector<std::string> members = Members(archive);
    archives.emplace_back(members.begin(), members.end());
    EXPECT_EQ(NamesIn(tmp.path()), (std::set<std::string>{"a.kvt", "src"}));

    MakeDirs(tmp / "out/one");
    WriteFile(tmp / "out/one/big", "there before");
    MakeDirs(tmp / "out/one/two");
    ASSERT_EQ(ExtractArchive(archive.c_str(), (tmp / "out").c_str(), {}, nullptr), 3);
    for (const std::string name : {"small", "one/big", "one/two/mid"})
      EXPECT_TRUE(ReadFile(tmp / ("out/" + name)) == ReadFile(tmp / ("src/" + name))) << name;
    EXPECT_EQ(NamesIn(tmp / "out/one"), (std::set<std::string>{"big", "two"}));
  }
  ASSERT_EQ(archives[0].size(), 3u);
  for (size_t i = 1; i < archives.size(); ++i) EXPECT_TRUE(archives[i] == archives[0]) << kWays[i].name;
}

}  // namespace
}  // namespace kvt::platform
