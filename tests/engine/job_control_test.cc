// The job control that front ends running a job on a thread of their own
// share with the engine: the bytes counted as they are copied, also inside
// one large member, and a stop that ends extraction (inside a large member
// too, never leaving it short under its name) and creation without an
// archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "create.h"
#include "extract.h"
#include "kvt_abi.h"
#include "memory_file_system.h"
#include "progress.h"
#include "report.h"
#include "test_support.h"

namespace kvt {
namespace {

using test::Content;
using test::Exists;
using test::MakeDirs;
using test::Numbered;
using test::RawArchive;
using test::ReadFile;
using test::ScopedTempDir;
using test::WriteFile;

TEST(JobControlTest, BytesAreCountedWhileOneLargeMemberIsCopied) {
  const std::string big = Content(48 << 20, 1);
  RawArchive a;
  a.members = {{"small", "\\", "abc"}, {"big", "\\", big}};
  test::MemoryFileSystem fs;
  fs.AddFile("/a.kvt", a.Bytes());
  JobControl control;
  // The count as each write into the large member begins: what a front end's
  // timer would see at that moment, on any machine however fast its copy.
  std::vector<uint64_t> seen;
  fs.BeforeCall([&](test::MemoryFileSystem::Op op, std::string_view name) {
    if (op == test::MemoryFileSystem::Op::kWrite && name == "/t/big") seen.push_back(control.done);
  });
  ASSERT_EQ(ExtractArchive("/a.kvt", "/t", {}, nullptr, &control, fs), 2);
  EXPECT_EQ(control.total.load(), 3 + big.size());
  EXPECT_EQ(control.done.load(), 3 + big.size());
  ASSERT_FALSE(seen.empty()) << "no write into the large member was seen";
  EXPECT_EQ(seen.front(), 3u) << "the small member is counted before the large one begins";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the count went back";
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                          [&](uint64_t done) { return done > 3 && done < 3 + big.size(); }))
      << "the count did not move while the large member was copied";
  EXPECT_TRUE(fs.Read("/t/big") == big);
}

TEST(JobControlTest, StoppedExtractionEndsBeforeItsNextMember) {
  ScopedTempDir tmp;
  RawArchive a;
  for (int i = 1; i <= 5; ++i) a.members.push_back({Numbered("m", i), "\\", Content(1000, i)});
  WriteFile(tmp / "a.kvt", a.Bytes());
  JobControl control;
  ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t index, int32_t, int32_t written) {
    if (index == 2 && written == KVT_PROGRESS_MEMBER) control.stop = true;
    return 0;
  };
  // The member being written when the stop comes is finished; no later one
  // is begun.
  EXPECT_EQ(ExtractArchive((tmp / "a.kvt").c_str(), (tmp / "t").c_str(), progress, nullptr, &control), 2);
  EXPECT_EQ(ReadFile(tmp / "t/m2"), a.members[1].data);
  EXPECT_FALSE(Exists(tmp / "t/m3"));
}

// A stop that comes as a large member begins: its copy ends at once, and
// the member is never left short under its name, whether it was new or was
// to replace a file; the members after it are named as not extracted.
TEST(JobControlTest, StopInsideALargeMemberLeavesNoShortFile) {
  struct Case {
    const char* what;
    const char* there_before;  // at t/big before the extraction; null: nothing
  };
  for (const Case& c : {Case{"a new file", nullptr}, Case{"a file it replaces", "old bytes"}}) {
    SCOPED_TRACE(c.what);
    ScopedTempDir tmp;
    RawArchive a;
    a.members = {{"small", "\\", "abc"}, {"big", "\\", Content(24 << 20, 2)}, {"after", "\\", "z"}};
    WriteFile(tmp / "a.kvt", a.Bytes());
    MakeDirs(tmp / "t");
    if (c.there_before) WriteFile(tmp / "t/big", c.there_before);
    JobControl control;
    ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t index, int32_t, int32_t written) {
      if (index == 2 && written == KVT_PROGRESS_MEMBER) control.stop = true;
      return 0;
    };
    Report report;
    EXPECT_EQ(ExtractArchive((tmp / "a.kvt").c_str(), (tmp / "t").c_str(), progress, &report, &control), 1);
    EXPECT_EQ(ReadFile(tmp / "t/small"), "abc");
    if (c.there_before)
      EXPECT_EQ(ReadFile(tmp / "t/big"), c.there_before);
    else
      EXPECT_FALSE(Exists(tmp / "t/big"));
    EXPECT_FALSE(Exists(tmp / "t/after"));
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(report.problems[0].kind,
              c.there_before ? ProblemKind::kStoppedExistingKept : ProblemKind::kStoppedWriting);
    EXPECT_EQ(report.problems[0].index, 2);
    EXPECT_EQ(report.problems[1].kind, ProblemKind::kStoppedBefore);
    EXPECT_EQ(report.problems[1].index, 3);
    EXPECT_EQ(report.problems[1].members, 1);
    EXPECT_LT(control.done.load(), 3u + a.members[1].data.size());
  }
}

TEST(JobControlTest, StoppedCreationWritesNoArchiveAndKeepsTheEarlierOne) {
  ScopedTempDir tmp;
  MakeDirs(tmp / "src");
  for (int i = 1; i <= 3; ++i) WriteFile(tmp / ("src/f" + std::to_string(i)), Content(5000, i));
  WriteFile(tmp / "a.kvt", "earlier archive");
  JobControl control;
  ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t index, int32_t, int32_t written) {
    if (index == 2 && written == KVT_PROGRESS_MEMBER) control.stop = true;
    return 0;
  };
  Report report;
  EXPECT_EQ(CreateArchive((tmp / "a.kvt").c_str(), (tmp / "src/*").c_str(), progress, &report, &control),
            KVT_ERR_CREATE);
  EXPECT_EQ(report.failure.kind, ProblemKind::kStopped);
  EXPECT_EQ(ReadFile(tmp / "a.kvt"), "earlier archive");
}

}  // namespace
}  // namespace kvt
