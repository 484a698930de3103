// The progress bar and the status line: through the job dialog while jobs
// run, and JobProgress and JobOutcome on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "create.h"
#include "form_fixture.h"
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
  const char* texts[2] = {"30000 of 100000 bytes", "70000 of 100000 bytes"};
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
  EXPECT_EQ(view_.progress_text, "100000 of 100000 bytes");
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
      [&] { return view_.progress_text == "4294967297 of 5368709120 bytes"; }));
  EXPECT_EQ(view_.progress, 800);
  release.Open();
  ASSERT_TRUE(forms_.WaitForJobs(1));
  EXPECT_EQ(view_.progress, 1000);
  EXPECT_EQ(view_.progress_text, "5368709120 of 5368709120 bytes");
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
       "0 of 0 bytes"},
      {"creation that finds nothing", kModeCreate, Path("none.kvt"),
       kvt::AddTrailingSeparator(Path("src")) + "*.none", "0 of 0 bytes"},
      {"extracting empty members only", kModeExtract, Path("empties.kvt"), Path("out"),
       "0 of 0 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forms forms;
    forms.job.Mode = kModeList;
    forms.job_view.edit1 = Path("one.kvt");
    ASSERT_TRUE(forms.StartAndWait());
    ASSERT_EQ(forms.job_view.progress, 1000);
    forms.job.Mode = c.mode;
    forms.job_view.edit1 = c.edit1;
    forms.job_view.edit2 = c.edit2;
    ASSERT_TRUE(forms.StartAndWait());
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
      {kModeCreate, 0, 0, 0, 0, "0 of 0 bytes"},
      {kModeCreate, 0, 8, 0, 0, "0 of 8 bytes"},
      {kModeCreate, 1, 3, 0, 333, "1 of 3 bytes"},
      {kModeCreate, 8, 8, 0, 1000, "8 of 8 bytes"},
      {kModeList, 2, 3, 0, 666, "2 of 3 members"},
      {kModeExtract, 9, 8, 0, 1000, "9 of 8 bytes"},  // a file that grew
      // Never below what the bar already showed.
      {kModeCreate, 1, 3, 700, 700, "1 of 3 bytes"},
      {kModeCreate, 0, 3, 700, 700, "0 of 3 bytes"},
      // 64-bit counts: neither wrapped at 2^31 nor at 2^32.
      {kModeExtract, 5 * kGiB / 2, 5 * kGiB, 0, 500, "2684354560 of 5368709120 bytes"},
      {kModeExtract, 4 * kGiB + 1, 5 * kGiB, 0, 800, "4294967297 of 5368709120 bytes"},
      {kModeExtract, 5 * kGiB - 1, 5 * kGiB, 0, 999, "5368709119 of 5368709120 bytes"},
      {kModeCreate, 3 * kGiB, 3 * kGiB, 0, 1000, "3221225472 of 3221225472 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + ", before " + std::to_string(c.shown_before));
    const Progress p = JobProgress(c.mode, c.done, c.total, c.shown_before);
    EXPECT_EQ(p.thousandths, c.thousandths);
    EXPECT_EQ(p.text, c.text);
  }
}

kvt::Problem Skipped(int32_t number, const std::string& name) {
  return {kvt::ProblemKind::kUnsafeMember, number, name, 0, 0, 0, name};
}

// A report of a target that skipped `skipped` of the archive's `count` members.
kvt::Report TargetFailed(kvt::ProblemKind kind, uint32_t count, int32_t skipped) {
  kvt::Report report;
  report.header = {count, 1, 16 + 53 * count, 0};
  report.problems = {{kind, 0, "/no/such/t", 0, 0, 0, "", skipped}};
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
  not_regular.problems = {{kvt::ProblemKind::kSourceNotRegular, 1, "/src/fifo", 0, 0, 0}};
  kvt::Report stopped;
  stopped.failure = {kvt::ProblemKind::kStopped, 0, "a.kvt", 0, 0, 0};
  kvt::Report invalid;
  invalid.failure = {kvt::ProblemKind::kHeaderInvalid, 0, "a.kvt", 0, 0, 0};
  invalid.header = {0, 1, 16, 0};
  kvt::Report target_all = TargetFailed(kvt::ProblemKind::kTargetCreateFailed, 12, 12);
  kvt::Report target_only = TargetFailed(kvt::ProblemKind::kTargetCreateFailed, 1, 1);
  kvt::Report target_some = TargetFailed(kvt::ProblemKind::kTargetOpenFailed, 3, 2);
  target_some.problems.push_back(Skipped(3, "../x"));
  kvt::Report unnamed;
  unnamed.failure = {kvt::ProblemKind::kArchiveNameEmpty, 0, "", 0, 0, 0};

  const std::string beyond = " The grid shows members 1 to 499.";
  const Case cases[] = {
      {kModeList, 3, none, 3, false, "3 member(s) listed.", ""},
      {kModeList, 499, none, 499, false, "499 member(s) listed.", ""},
      {kModeList, 500, none, 500, false, "500 member(s) listed." + beyond, ""},
      // For a listing the count decides, whatever rows were written.
      {kModeList, 600, none, 10, false, "600 member(s) listed." + beyond, ""},
      {kModeExtract, 3, none, 600, false, "3 file(s) extracted." + beyond, ""},
      {kModeExtract, 2, none, 2, true, "Stopped: 2 file(s) extracted.", ""},
      {kModeCreate, 2, none, 2, false, "2 file(s) archived.", ""},
      {kModeCreate, 0, none, 0, false,
       "0 file(s) archived: no file fits /src/*.none; no archive written.", ""},
      {kModeCreate, 0, not_regular, 1, false,
       "0 file(s) archived; no archive written. 1 problem: see the details.",
       "/src/fifo: not a regular file; left out\n"},
      {kModeExtract, 2, two_skipped, 4, false, "2 file(s) extracted. 2 problems: see the details.",
       "a.kvt: stored name \"../x\" leads outside the target directory; member #2 skipped\n"
       "a.kvt: stored name \"/y/../../z\" leads outside the target directory; member #4 skipped\n"},
      // A target that cannot be had is one problem, however many members it skipped.
      {kModeExtract, 0, target_all, 0, false, "0 file(s) extracted. 1 problem: see the details.",
       "/no/such/t: cannot create the target directory; all 12 members skipped\n"},
      {kModeExtract, 0, target_only, 0, false, "0 file(s) extracted. 1 problem: see the details.",
       "/no/such/t: cannot create the target directory; the only member skipped\n"},
      {kModeExtract, 0, target_some, 0, false, "0 file(s) extracted. 2 problems: see the details.",
       "/no/such/t: cannot open the target directory; 2 members skipped\n"
       "a.kvt: stored name \"../x\" leads outside the target directory; member #3 skipped\n"},
      {kModeCreate, KVT_ERR_CREATE, stopped, 3, true,
       "No archive written: a.kvt: stopped on request; no archive written, any earlier archive "
       "of that name is unchanged.",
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
