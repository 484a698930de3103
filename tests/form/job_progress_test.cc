// The progress bar and the status line: through the job dialog while jobs
// run, and JobProgress and JobOutcome on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "create.h"
#include "extract.h"
#include "form_fixture.h"
#include "shown_text.h"
#include "path_rules.h"

namespace kvtgui::test {
namespace {

using kvt::test::Content;

constexpr uint64_t kGiB = uint64_t{1} << 30;

class JobProgressTest : public FormTest {};

// A real creation of ten files of 10000 bytes, held at members 4 and 8,
// after a listing that filled the bar: the bar starts afresh, shows what is
// done where the job is held, and every value it takes is at least the one
// before.
TEST_F(JobProgressTest, BarNeverGoesBackDuringACreation) {
  for (int i = 1; i <= 10; ++i) WriteTree("src/f" + std::to_string(i), Content(10000, i));
  WriteArchive("one.kvt", {{"a", "\\", "abc"}});
  EnterInputs(kModeList, Path("one.kvt"));
  ASSERT_TRUE(forms_.StartAndWait());
  ASSERT_EQ(view_.progress, 1000);

  Signal reached[2] = {forms_.Hold(), forms_.Hold()};
  Signal release[2] = {forms_.Hold(), forms_.Hold()};
  job_.Engine.create =
      HeldAt(HeldAt(kvtgui::JobEngine{}.create, 8, reached[1], release[1]), 4, reached[0], release[0]);
  EnterInputs(kModeCreate, Path("made.kvt"),
        kvt::AddTrailingSeparator(Path("src")) + kvt::NativeRules().all_files);
  job_.Button3Click();
  const size_t first = view_.progress_seen.size();
  EXPECT_EQ(view_.progress, 0);
  const char* texts[2] = {"29 KiB of 98 KiB", "68 KiB of 98 KiB"};
  const int values[2] = {300, 700};
  for (int hold = 0; hold < 2; ++hold) {
    SCOPED_TRACE(texts[hold]);
    ASSERT_TRUE(forms_.queue.RunUntil(
        [&] { return reached[hold].IsOpen() && view_.progress_text == texts[hold]; }));
    EXPECT_EQ(view_.progress, values[hold]);
    release[hold].Open();
  }
  ASSERT_TRUE(forms_.WaitForJobs(2));
  EXPECT_EQ(view_.status, "10 file(s) archived.");
  EXPECT_EQ(view_.progress, 1000);
  EXPECT_EQ(view_.progress_text, "98 KiB of 98 KiB");
  const std::vector<int> seen(view_.progress_seen.begin() + first, view_.progress_seen.end());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
}

// A real extraction held once member 1's bytes are written: its row shows,
// and the bar the bytes done of the archive's total, which is known from the
// start; released, the whole.
TEST_F(JobProgressTest, BarShowsAnExtractionsBytesWhileItRuns) {
  WriteArchive("two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
  kvt::test::MakeDirs(Path("out"));
  Signal reached = forms_.Hold(), release = forms_.Hold();
  job_.Engine.extract = [reached, release](const char* archive, const char* target,
                                           const kvt::ProgressFn& progress, kvt::Report* report,
                                           kvt::JobControl* control) mutable {
    return kvt::ExtractArchive(
        archive, target,
        [&](const char* path, const TArchiveHeader* header, int32_t index, int32_t size,
            int32_t written) {
          const int32_t r = progress(path, header, index, size, written);
          if (index == 1 && written >= 0) {
            reached.Open();
            release.Wait();
          }
          return r;
        },
        report, control);
  };
  EnterInputs(kModeExtract, Path("two.kvt"), Path("out"));
  job_.Button3Click();
  const size_t first = view_.progress_seen.size();
  ASSERT_TRUE(forms_.queue.RunUntil(
      [&] { return reached.IsOpen() && view_.progress_text == "3 B of 8 B"; }));
  EXPECT_EQ(view_.progress, 375);
  EXPECT_EQ(view_.Row(1, 4), (Cells{"a.txt", "\\", "3", "1"}));
  EXPECT_EQ(view_.Row(2), Cells(kColumns));
  EXPECT_EQ(view_.status, "Extracting ...");
  release.Open();
  ASSERT_TRUE(forms_.WaitForJobs(1));
  EXPECT_EQ(view_.progress, 1000);
  EXPECT_EQ(view_.progress_text, "8 B of 8 B");
  const std::vector<int> seen(view_.progress_seen.begin() + first, view_.progress_seen.end());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
}

// Byte counts beyond 2 GiB and 4 GiB, as a stand-in engine reports them.
TEST_F(JobProgressTest, BarCountsBeyond4GiB) {
  Signal reached = forms_.Hold(), release = forms_.Hold();
  job_.Engine.extract = [reached, release](const char*, const char*, const kvt::ProgressFn&,
                                           kvt::Report*, kvt::JobControl* control) mutable {
    control->total = 5 * kGiB;
    control->Add(4 * kGiB + 1);
    reached.Open();
    release.Wait();
    control->Add(kGiB - 1);
    return 1;
  };
  EnterInputs(kModeExtract, Path("big.kvt"), Path("out"));
  job_.Button3Click();
  ASSERT_TRUE(forms_.queue.RunUntil(
      [&] { return view_.progress_text == "4.0 GiB of 5.0 GiB"; }));
  EXPECT_EQ(view_.progress, 800);
  release.Open();
  ASSERT_TRUE(forms_.WaitForJobs(1));
  EXPECT_EQ(view_.progress, 1000);
  EXPECT_EQ(view_.progress_text, "5.0 GiB of 5.0 GiB");
}

// After a listing that filled the bar, a job that did nothing leaves it empty.
TEST_F(JobProgressTest, BarIsEmptyWhenNothingWasDone) {
  WriteArchive("one.kvt", {{"a", "\\", "abc"}});
  WriteArchive("empties.kvt", {{"a", "\\", ""}, {"b", "\\", ""}});
  WriteTree("src/a.txt", "abc");
  struct Case {
    const char* name;
    int mode;
    std::string edit1, edit2, text;
  };
  const Case cases[] = {
      {"listing a missing archive", kModeList, Path("missing.kvt"), "", "0 of 0 members"},
      {"extracting a missing archive", kModeExtract, Path("missing.kvt"), Path("out"),
       "0 B of 0 B"},
      {"creation that finds nothing", kModeCreate, Path("none.kvt"),
       kvt::AddTrailingSeparator(Path("src")) + "*.none", "0 B of 0 B"},
      {"extracting empty members only", kModeExtract, Path("empties.kvt"), Path("out"),
       "0 B of 0 B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forms forms;
    forms.job.Mode = kModeList;
    forms.job_view.edit1 = Path("one.kvt");
    ASSERT_TRUE(forms.StartAndWait());
    ASSERT_EQ(forms.job_view.progress, 1000);
    ASSERT_TRUE(forms.RunJob(c.mode, c.edit1, c.edit2));
    EXPECT_EQ(forms.job_view.progress, 0);
    EXPECT_EQ(forms.job_view.progress_text, c.text);
  }
}

TEST(JobProgressTableTest, ThousandthsAndText) {
  struct Case {
    int mode;
    uint64_t done, total;
    int shown_before;
    int thousandths;
    std::string text;
  };
  const Case cases[] = {
      {kModeCreate, 0, 0, 0, {}, "0 B of 0 B"},
      {kModeCreate, 0, 8, 0, 0, "0 B of 8 B"},
      {kModeCreate, 1, 3, 0, 333, "1 B of 3 B"},
      {kModeCreate, 8, 8, 0, 1000, "8 B of 8 B"},
      {kModeList, 2, 3, 0, 666, "2 of 3 members"},
      {kModeExtract, 9, 8, 0, 1000, "9 B of 8 B"},  // a file that grew
      // Never below what the bar already showed.
      {kModeCreate, 1, 3, 700, 700, "1 B of 3 B"},
      {kModeCreate, 0, 3, 700, 700, "0 B of 3 B"},
      // 64-bit counts: neither wrapped at 2^31 nor at 2^32.
      {kModeExtract, 5 * kGiB / 2, 5 * kGiB, 0, 500, "2.5 GiB of 5.0 GiB"},
      {kModeExtract, 4 * kGiB + 1, 5 * kGiB, 0, 800, "4.0 GiB of 5.0 GiB"},
      {kModeExtract, 5 * kGiB - 1, 5 * kGiB, 0, 999, "5.0 GiB of 5.0 GiB"},
      {kModeCreate, 3 * kGiB, 3 * kGiB, 0, 1000, "3.0 GiB of 3.0 GiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + ", before " + std::to_string(c.shown_before));
    const Progress p = JobProgress(c.mode, c.done, c.total, c.shown_before);
    EXPECT_EQ(p.thousandths, c.thousandths);
    EXPECT_EQ(p.text, c.text);
  }
}

// Sizes as a person reads them, short enough for the bar: three figures at
// most, the unit changing at 1024.
TEST(JobProgressTableTest, HumanBytes) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {9728, "9.5 KiB"},
      {10188, "9.9 KiB"},  // 9.949 KiB
      {10189, "10 KiB"},   // 9.950 KiB: whole units from here
      {1048575, "1024 KiB"},
      {1048576, "1.0 MiB"},
      {412ull << 20, "412 MiB"},
      {1140850700, "1.1 GiB"},
      {5 * kGiB, "5.0 GiB"},
      {1ull << 40, "1.0 TiB"},
      {UINT64_MAX, "16777216 TiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(HumanBytes(bytes), text) << bytes;
}

kvt::Problem Skipped(int32_t number, const std::string& name) {
  return {kvt::ProblemKind::kUnsafeMember, number, name, 0, 0, {}, name};
}

// A report of a target that skipped `skipped` of the archive's `count` members.
kvt::Report TargetFailed(kvt::ProblemKind kind, uint32_t count, int32_t skipped) {
  kvt::Report report;
  report.header = {count, 1, 16 + 53 * count, 0};
  report.problems = {{kind, 0, "/no/such/t", 0, 0, {}, "", skipped}};
  return report;
}

TEST(JobOutcomeTableTest, LineAndDetails) {
  struct Case {
    int mode;
    int32_t result;
    kvt::Report report;
    int32_t highest;
    bool stopped;
    std::string line, details;
  };
  kvt::Report none;
  kvt::Report two_skipped;
  two_skipped.problems = {Skipped(2, "../x"), Skipped(4, "/y/../../z")};
  kvt::Report not_regular;
  not_regular.problems = {{kvt::ProblemKind::kSourceNotRegular, 1, "/src/fifo", 0, 0}};
  kvt::Report stopped;
  stopped.failure = {kvt::ProblemKind::kStopped, 0, "a.kvt", 0, 0};
  kvt::Report invalid;
  invalid.failure = {kvt::ProblemKind::kHeaderInvalid, 0, "a.kvt", 0, 0};
  invalid.header = {0, 1, 16, 0};
  kvt::Report target_all = TargetFailed(kvt::ProblemKind::kTargetCreateFailed, 12, 12);
  kvt::Report target_only = TargetFailed(kvt::ProblemKind::kTargetCreateFailed, 1, 1);
  kvt::Report target_some = TargetFailed(kvt::ProblemKind::kTargetOpenFailed, 3, 2);
  target_some.problems.push_back(Skipped(3, "../x"));
  // Stopped inside member 3 of 40, and between members after an earlier
  // problem. The members' paths in the system's form: the line names the
  // file alone.
  const std::string sep(1, kvt::NativeRules().separator);
  const std::string big = sep + "t" + sep + "big", old = sep + "t" + sep + "old.txt";
  kvt::Report stopped_inside;
  stopped_inside.problems = {
      {kvt::ProblemKind::kStoppedWriting, 3, big, 1073741824, 8388608, {}, big},
      {kvt::ProblemKind::kStoppedBefore, 4, "", 0, 0, {}, "", 37}};
  kvt::Report stopped_kept;  // inside the last member, which was to replace a file
  stopped_kept.problems = {
      {kvt::ProblemKind::kStoppedExistingKept, 3, old, 900000, 100, {}, old}};
  kvt::Report stopped_between = two_skipped;
  stopped_between.problems.push_back({kvt::ProblemKind::kStoppedBefore, 5, "", 0, 0, {}, "", 1});
  kvt::Report unnamed;
  unnamed.failure = {kvt::ProblemKind::kArchiveNameEmpty, 0, "", 0, 0};

  const std::string beyond = " The grid shows members 1 to 499.";
  const Case cases[] = {
      {kModeList, 3, none, 3, false, "3 member(s) listed.", ""},
      {kModeList, 499, none, 499, false, "499 member(s) listed.", ""},
      {kModeList, 500, none, 500, false, "500 member(s) listed." + beyond, ""},
      // For a listing the count decides, whatever rows were written.
      {kModeList, 600, none, 10, false, "600 member(s) listed." + beyond, ""},
      {kModeExtract, 3, none, 600, false, "3 file(s) extracted." + beyond, ""},
      // A stop that came after the last member left nothing undone.
      {kModeExtract, 2, none, 2, true, "2 file(s) extracted.", ""},
      {kModeExtract, 2, stopped_inside, 3, true,
       "Stopped: 2 file(s) extracted, 38 not; the unfinished big is removed.",
       big + ": stopped after 8388608 of 1073741824 bytes; the unfinished file is removed; member #3 "
       "not extracted\n"
       "stopped on request: members #4 to #40 not extracted\n"},
      {kModeExtract, 2, stopped_kept, 3, true, "Stopped: 2 file(s) extracted, 1 not; old.txt is kept as it was.",
       old + ": stopped after 100 of 900000 bytes; member #3 not extracted, the existing file "
       "is kept unchanged\n"},
      {kModeExtract, 2, stopped_between, 4, true,
       "Stopped: 2 file(s) extracted, 1 not. 2 more problems in Details.",
       "a.kvt: stored name \"../x\" leads outside the target directory; member #2 skipped\n"
       "a.kvt: stored name \"/y/../../z\" leads outside the target directory; member #4 skipped\n"
       "stopped on request: member #5 not extracted\n"},
      {kModeCreate, 2, none, 2, false, "2 file(s) archived.", ""},
      {kModeCreate, 0, none, 0, false,
       "0 file(s) archived: no file fits /src/*.none; no archive written.", ""},
      {kModeCreate, 0, not_regular, 1, false,
       "0 file(s) archived; no archive written. /src/fifo: not a regular file; left out.",
       "/src/fifo: not a regular file; left out\n"},
      // The line names the first problem's cause; the rest are counted.
      {kModeExtract, 2, two_skipped, 4, false,
       "2 file(s) extracted. a.kvt: stored name \"../x\" leads outside the target directory; "
       "member #2 skipped; 1 more in Details.",
       "a.kvt: stored name \"../x\" leads outside the target directory; member #2 skipped\n"
       "a.kvt: stored name \"/y/../../z\" leads outside the target directory; member #4 skipped\n"},
      // A target that cannot be had is one problem, however many members it skipped.
      {kModeExtract, 0, target_all, 0, false,
       "0 file(s) extracted. /no/such/t: cannot create the target directory; all 12 members skipped.",
       "/no/such/t: cannot create the target directory; all 12 members skipped\n"},
      {kModeExtract, 0, target_only, 0, false,
       "0 file(s) extracted. /no/such/t: cannot create the target directory; the only member "
       "skipped.",
       "/no/such/t: cannot create the target directory; the only member skipped\n"},
      {kModeExtract, 0, target_some, 0, false,
       "0 file(s) extracted. /no/such/t: cannot open the target directory; 2 members skipped; 1 more "
       "in Details.",
       "/no/such/t: cannot open the target directory; 2 members skipped\n"
       "a.kvt: stored name \"../x\" leads outside the target directory; member #3 skipped\n"},
      {kModeCreate, KVT_ERR_CREATE, stopped, 3, true,
       "Stopped: no archive written; any earlier a.kvt is unchanged.",
       ""},
      {kModeExtract, -4, invalid, 0, false,
       "Nothing extracted: a.kvt: not a KVT archive: invalid header (FileCount 0, "
       "CompressionType 1, DataStart 16; at most 2048 files, stored as type 1).",
       ""},
      {kModeList, -1, unnamed, 0, false, "Nothing listed: the archive name is empty.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome out =
        JobOutcome(c.mode, c.result, c.report, "a.kvt", "/src/*.none", c.highest, c.stopped);
    EXPECT_EQ(out.line, c.line);
    EXPECT_EQ(out.details, c.details);
  }
}

}  // namespace
}  // namespace kvtgui::test
