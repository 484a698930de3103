// A member's directory swapped for a link to elsewhere while the extraction
// runs, at a chosen call: before the directory is opened the link is met and
// refused; after it, every call goes through the handle that was opened, so
// the members land in the directory that was checked and nothing reaches
// where the link leads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "extract.h"
#include "memory_file_system.h"
#include "report.h"
#include "test_support.h"

namespace kvt {
namespace {

using test::MemoryFileSystem;
using test::Native;
using test::RawArchive;
using Op = MemoryFileSystem::Op;

TEST(DirectorySwapTest, ALinkSwappedInForAMembersDirectoryLeadsNothingOutside) {
  const struct {
    const char* label;
    Op op;             // the swap comes just before the first call of this kind
    std::string name;  // on this name
    int32_t result;
    std::vector<ProblemKind> problems;
    std::map<std::string, std::string> below_t;  // what /t then holds
  } rows[] = {
      {"before the directory is opened", Op::kOpen, "/t/sub", 0,
       {ProblemKind::kLinkInPath, ProblemKind::kLinkInPath},
       {{"/t/moved", "<dir>"}, {"/t/sub", "-> /elsewhere"}}},
      {"after it is opened, before it is listed", Op::kList, "/t/sub", 2, {},
       {{"/t/moved", "<dir>"}, {"/t/moved/a.txt", "A"}, {"/t/moved/b.txt", "B"}, {"/t/sub", "-> /elsewhere"}}},
      {"before the first member's file is made", Op::kCreate, "/t/sub/a.txt", 2, {},
       {{"/t/moved", "<dir>"}, {"/t/moved/a.txt", "A"}, {"/t/moved/b.txt", "B"}, {"/t/sub", "-> /elsewhere"}}},
      {"between the two members", Op::kCreate, "/t/sub/b.txt", 2, {},
       {{"/t/moved", "<dir>"}, {"/t/moved/a.txt", "A"}, {"/t/moved/b.txt", "B"}, {"/t/sub", "-> /elsewhere"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    MemoryFileSystem fs;
    RawArchive a;
    a.members = {{"a.txt", "/sub", "A"}, {"b.txt", "/sub", "B"}};
    fs.AddFile("/a.kvt", a.Bytes());
    fs.AddDirectory("/t/sub");
    fs.AddDirectory("/elsewhere");
    bool swapped = false;
    fs.BeforeCall([&](Op op, std::string_view name) {
      if (swapped || op != row.op || name != row.name) return;
      swapped = true;
      fs.Rename("/t/sub", "/t/moved");
      fs.AddLink("/t/sub", "/elsewhere");
    });
    Report report;
    EXPECT_EQ(ExtractArchive(Native("/a.kvt").c_str(), Native("/t").c_str(), {}, &report, nullptr, fs), row.result);
    EXPECT_TRUE(swapped) << "the call to swap before never came";
    std::vector<ProblemKind> kinds;
    for (const Problem& p : report.problems) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, row.problems);
    EXPECT_TRUE(fs.Names("/elsewhere").empty()) << "a member reached where the link leads";
    std::map<std::string, std::string> below_t;
    for (const auto& [path, bytes] : fs.Snapshot())
      if (path.rfind("/t/", 0) == 0) below_t[path] = bytes;
    EXPECT_EQ(below_t, row.below_t);
  }
}

}  // namespace
}  // namespace kvt
