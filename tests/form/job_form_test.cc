// The job dialog: the rows each job writes, Browse, Clear and closing, the
// overwrite question, the inputs while a job runs, rows left from an
// earlier job, the destination's check and the details of a long outcome.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "create.h"
#include "form_fixture.h"
#include "path_rules.h"
#include "platform/file_system.h"

namespace kvtgui::test {
namespace {

using kvt::test::Exists;
using kvt::test::Native;
using kvt::test::ReadFile;

// FormTest gives each test a scratch directory and the build's own rules, so these tests run the
// real engine on real files through the form.
class JobFormTest : public FormTest {};

// The bar ends at 1000 thousandths, fully drawn, and for a listing its text counts members;
// creation and extraction below count bytes instead.
TEST_F(JobFormTest, ListingFillsSixColumnsInTheMembersRow) {
  WriteThreeMemberArchive();
  EnterInputs(kModeList, Path("three.kvt"));
  ASSERT_TRUE(forms_.StartAndWait());
  ExpectThreeMembersListed();
  EXPECT_FALSE(view_.has_details);
  EXPECT_EQ(view_.progress, 1000);
  EXPECT_EQ(view_.progress_text, "3 of 3 members");
  EXPECT_TRUE(view_.DimmedRows().empty());
}

// Sizes and offsets beyond 2^31 show as the unsigned numbers they are; a
// name in UTF-8 shows as it is.
TEST_F(JobFormTest, ListingShowsSizesAndOffsetsBeyond2GiB) {
  // The first member's size, 3000000000, is beyond 2^31. Offsets chain: row 1 starts at 175 and
  // ends at 175 + 3000000000 = 3000000175, row 2 starts there and ends 7 later at 3000000182, and
  // the empty member starts and ends at 3000000182.
  WriteArchive("big.kvt", {{"first.bin", "\\", "", 3000000000},
                           {"caf\xc3\xa9.txt", "/docs", "", 7},
                           {"last", "/docs/old", "", 0}});
  EnterInputs(kModeList, Path("big.kvt"));
  ASSERT_TRUE(forms_.StartAndWait());
  // The columns in order: file name, destination, size, member number, start offset and end
  // offset.
  EXPECT_EQ(view_.Row(1), (Cells{"first.bin", "\\", "3000000000", "1", "175", "3000000175"}));
  EXPECT_EQ(view_.Row(2),
            (Cells{"caf\xc3\xa9.txt", "/docs", "7", "2", "3000000175", "3000000182"}));
  EXPECT_EQ(view_.Row(3), (Cells{"last", "/docs/old", "0", "3", "3000000182", "3000000182"}));
  // Cells(kColumns) is kColumns empty strings, so this checks that nothing was written past the
  // third member.
  EXPECT_EQ(view_.Row(4), Cells(kColumns));
  EXPECT_EQ(view_.status, "3 member(s) listed.");
  EXPECT_EQ(view_.progress, 1000);
  EXPECT_EQ(view_.progress_text, "3 of 3 members");
}

// Creation runs before extraction in this loop because extraction reads the archive the creation
// wrote. RowOf finds each member's row, since this test does not fix the order the directory walk
// yields.
TEST_F(JobFormTest, CreationAndExtractionFillFourColumns) {
  WriteTree("src/a.txt", "abc");
  WriteTree("src/docs/b.txt", "hello");
  WriteTree("src/docs/old/c.txt", "");
  kvt::test::MakeDirs(Path("out"));
  const std::string archive = Path("made.kvt");
  for (int mode : {kModeCreate, kModeExtract}) {
    SCOPED_TRACE(mode == kModeCreate ? "creation" : "extraction");
    EnterInputs(mode, archive, mode == kModeCreate ? AllIn(Path("src")) : Path("out"));
    ASSERT_TRUE(forms_.StartAndWait());
    EXPECT_EQ(view_.status, mode == kModeCreate ? "3 file(s) archived." : "3 file(s) extracted.");
    const int a = RowOf("a.txt"), b = RowOf("b.txt"), c = RowOf("c.txt");
    ASSERT_TRUE(a > 0 && b > 0 && c > 0);
    // Creation and extraction leave both offset columns empty, and the member-number column equals
    // the row the member landed in.
    EXPECT_EQ(view_.Row(a), (Cells{"a.txt", "\\", "3", std::to_string(a), "", ""}));
    EXPECT_EQ(view_.Row(b), (Cells{"b.txt", "/docs", "5", std::to_string(b), "", ""}));
    EXPECT_EQ(view_.Row(c), (Cells{"c.txt", "/docs/old", "0", std::to_string(c), "", ""}));
    EXPECT_EQ(view_.Row(4), Cells(kColumns));
    EXPECT_EQ(view_.progress, 1000);
    // The byte count is 3 + 5 + 0 = 8, so the bar's text reads "8 B of 8 B" after either job.
    EXPECT_EQ(view_.progress_text, "8 B of 8 B");
    EXPECT_TRUE(view_.DimmedRows().empty());
  }
  // The out directory starts empty, so extraction finds nothing in the way and no question is
  // asked.
  EXPECT_TRUE(forms_.dialogs.messages.empty());  // nothing to overwrite
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "abc");
  EXPECT_EQ(ReadFile(Path("out/docs/b.txt")), "hello");
  EXPECT_EQ(ReadFile(Path("out/docs/old/c.txt")), "");
}

// A destination typed with a separator at its end, and the members' paths
// as the engine reports them for it: the member at the top shows one
// backslash, one in a subdirectory its directory without a leading
// separator.
TEST_F(JobFormTest, ExtractionIntoATargetEndingInASeparator) {
  WriteTree("src/a.txt", "abc");
  WriteTree("src/docs/b.txt", "hello");
  // The archive is built with the engine's CreateArchive directly, outside the form; its return
  // value is the number of members archived, two here.
  kvt::Report report;
  ASSERT_EQ(
      kvt::CreateArchive(Path("two.kvt").c_str(), AllIn(Path("src")).c_str(), nullptr, &report), 2);
  kvt::test::MakeDirs(Path("out"));
  // A trailing separator on Edit2 makes the subdirectory show as "docs" with no leading slash,
  // matching the MemberDestination cases with a separator at the end.
  EnterInputs(kModeExtract, Path("two.kvt"), kvt::AddTrailingSeparator(Path("out")));
  ASSERT_TRUE(forms_.StartAndWait());
  const int a = RowOf("a.txt"), b = RowOf("b.txt");
  ASSERT_TRUE(a > 0 && b > 0);
  EXPECT_EQ(view_.Row(a), (Cells{"a.txt", "\\", "3", std::to_string(a), "", ""}));
  EXPECT_EQ(view_.Row(b), (Cells{"b.txt", "docs", "5", std::to_string(b), "", ""}));
  EXPECT_EQ(view_.status, "2 file(s) extracted.");
  EXPECT_EQ(view_.progress, 1000);
  EXPECT_EQ(view_.progress_text, "8 B of 8 B");
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "abc");
  EXPECT_EQ(ReadFile(Path("out/docs/b.txt")), "hello");
}

// Extraction and creation report each member's path; the row shows its
// file name and its directory relative to Edit2.
TEST(JobFormRowsTest, DestinationIsRelativeToEdit2) {
  // No files are used here. Each case builds Forms with one platform's rules, sets Edit2, and
  // calls ProgressToGrid directly with a member report of index 7 and size 12. Row 7 must then
  // hold the name, the directory relative to Edit2, "12" and "7".
  struct Case {
    const char* rules;
    const char* edit2;
    const char* path;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"Linux", "/srv/data/*", "/srv/data/a.txt", "a.txt", "\\"},
      {"Linux", "/srv/data/*", "/srv/data/docs/b.txt", "b.txt", "/docs"},
      {"Linux", "/srv/data/*", "/srv/data/docs/old/c", "c", "/docs/old"},
      {"Linux", "/tmp/out", "/tmp/out/a", "a", "\\"},
      {"Linux", "/tmp/out", "/tmp/out/docs/b", "b", "/docs"},
      {"Windows", "C:\\data\\*.*", "C:\\data\\a.txt", "a.txt", "\\"},
      {"Windows", "C:\\data\\*.*", "C:\\data\\docs\\b.txt", "b.txt", "/docs"},
      {"Windows", "C:\\out", "C:\\out\\a.txt", "a.txt", "\\"},
      {"Windows", "C:\\out", "C:\\out\\docs\\old\\c", "c", "/docs/old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + ": " + c.edit2 + " and " + c.path);
    Forms forms(std::string(c.rules) == "Linux" ? LinuxFormRules() : WindowsFormRules());
    forms.job_view.edit2 = c.edit2;
    forms.job.ProgressToGrid(c.path, nullptr, 7, 12, KVT_PROGRESS_MEMBER);
    EXPECT_EQ(forms.job_view.Row(7), (Cells{c.name, c.shown, "12", "7", "", ""}));
  }
}

// Only a member's first call writes its row; the data calls after it, the
// start and the end write nothing, nor does a number outside rows 1 to 499.
TEST(JobFormRowsTest, OnlyMemberCallsInsideTheGridWriteRows) {
  // The last argument of ProgressToGrid is the report's kind. This first call, with index 1, uses
  // a kind other than KVT_PROGRESS_MEMBER, so row 1 must stay empty.
  Forms forms(LinuxFormRules());
  forms.job_view.edit2 = "/out";
  JobForm& job = forms.job;
  job.ProgressToGrid("/out/a", nullptr, 1, 3, 3);
  job.ProgressToGrid("/out/a", nullptr, -1, -1, KVT_PROGRESS_START);
  job.ProgressToGrid("/out/a", nullptr, -2, -2, KVT_PROGRESS_END);
  // Row 0 is the header and rows 1 to 499 are the grid, so 0, 500 and 501 all fall outside.
  // outside_grid staying 0 shows the form dropped these before any SetCell call reached the view.
  for (int index : {0, 500, 501})
    job.ProgressToGrid("/out/a", nullptr, index, 3, KVT_PROGRESS_MEMBER);
  // ListToGrid takes the member number from TListItem::FileNumber; 0 and 500 are outside the grid
  // there too.
  TListItem item{};
  for (uint32_t number : {0u, 500u}) {
    item.FileNumber = number;
    job.ListToGrid(nullptr, &item);
  }
  EXPECT_TRUE(forms.job_view.RowsEmpty());
  EXPECT_EQ(forms.job_view.outside_grid, 0);
  // "File name" still in row 0 shows that member number 0 did not overwrite the header.
  EXPECT_EQ(forms.job_view.Row(0)[0], "File name");  // the header as it was
}

// A member's directory that holds the directory above Edit2's as a part of
// its own name: "/tmp/out" and a member in "/tmpfiles" below it.
TEST(JobFormRowsTest, DestinationOfADirectoryNamedLikeTheParentOfEdit2) {
  // The part stripped is Edit2 plus its separator, not a bare text prefix. So
  // "/tmp/out/tmpfiles/a" keeps "/tmpfiles", and a subdirectory that is itself named "tmp" shows
  // "/tmp".
  Forms forms(LinuxFormRules());
  forms.job_view.edit2 = "/tmp/out";
  forms.job.ProgressToGrid("/tmp/out/tmpfiles/a", nullptr, 1, 1, KVT_PROGRESS_MEMBER);
  forms.job.ProgressToGrid("/tmp/out/tmp/b", nullptr, 2, 1, KVT_PROGRESS_MEMBER);
  EXPECT_EQ(forms.job_view.cells[1][1], "/tmpfiles");
  EXPECT_EQ(forms.job_view.cells[2][1], "/tmp");
}

// 501 members are two more than rows 1 to 499. Each mode must still finish, say so in its status,
// fill every grid row, and make no out-of-grid call.
TEST_F(JobFormTest, MembersBeyondRow499AreNotShown) {
  constexpr int kMembers = 501;
  for (int i = 1; i <= kMembers; ++i) {
    char name[16];
    // "%03d" names the files f001 to f501. Each file holds one letter, 'a' + i % 26; for example,
    // i = 1 gives "b".
    std::snprintf(name, sizeof name, "f%03d", i);
    WriteTree(std::string("src/") + name, std::string(1, static_cast<char>('a' + i % 26)));
  }
  kvt::Report report;
  // The engine's count of 501 confirms every file is in many.kvt before the form's jobs run on it.
  ASSERT_EQ(kvt::CreateArchive(Path("many.kvt").c_str(), AllIn(Path("src")).c_str(), nullptr, &report),
            kMembers);
  struct Case {
    int mode;
    std::string edit1, edit2, status;
  };
  const Case cases[] = {
      {kModeList, Path("many.kvt"), "", "501 member(s) listed. The grid shows members 1 to 499."},
      {kModeExtract, Path("many.kvt"), Path("out"),
       "501 file(s) extracted. The grid shows members 1 to 499."},
      {kModeCreate, Path("again.kvt"), AllIn(Path("src")),
       "501 file(s) archived. The grid shows members 1 to 499."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // A fresh Forms per mode keeps one mode's 499 rows from being seen as an earlier job's rows by
    // the next.
    Forms forms;
    ASSERT_TRUE(forms.RunJob(c.mode, c.edit1, c.edit2));
    EXPECT_EQ(forms.job_view.status, c.status);
    EXPECT_EQ(forms.job_view.outside_grid, 0);
    // Every row holds a name and a member number equal to the row, so the grid keeps the first 499
    // members in order.
    for (int row = 1; row < kRows; ++row) {
      ASSERT_FALSE(forms.job_view.cells[row][0].empty()) << "row " << row;
      ASSERT_EQ(forms.job_view.cells[row][3], std::to_string(row));
    }
    EXPECT_EQ(forms.job_view.Header()[0], "File name");
  }
  // f501 was extracted though no row shows it: the 499-row limit applies only to what the grid
  // displays.
  EXPECT_TRUE(Exists(Path("out/f501")));
}

TEST_F(JobFormTest, BrowseForArchive) {
  // In the listing checked below, row 3's offsets run from 178 to 181, the 3 bytes of "333".
  WriteArchive("three.kvt", {{"a", "\\", "1"}, {"b", "\\", "22"}, {"c", "/d", "333"}});
  const std::string archive = Path("three.kvt");
  // Open lists the chosen archive at once; New and Extract only take it.
  for (int mode : {kModeCreate, kModeList, kModeExtract}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Forms forms;
    forms.job.Mode = mode;
    forms.job_view.edit1 = "before";
    // FakeDialogs answers the two Browse clicks in order: std::nullopt plays a cancelled dialog,
    // then the archive path is chosen.
    forms.dialogs.files = {std::nullopt, archive};
    forms.job.Button1Click();  // cancelled
    EXPECT_EQ(forms.job_view.edit1, "before");
    EXPECT_EQ(forms.started, 0);
    forms.job.Button1Click();
    EXPECT_EQ(forms.job_view.edit1, archive);
    // Only in list mode does choosing an archive start a job at once, so the test plays the GUI
    // thread until that listing ends.
    if (mode == kModeList) {
      ASSERT_TRUE(forms.job.Busy());
      ASSERT_TRUE(forms.WaitForJobs(1));
      EXPECT_EQ(forms.job_view.Row(3), (Cells{"c", "/d", "3", "3", "178", "181"}));
    } else {
      EXPECT_EQ(forms.started, 0);
      EXPECT_EQ(forms.queue.Pending(), 0u);
      EXPECT_TRUE(forms.job_view.RowsEmpty());
    }
    using Request = std::pair<std::string, std::string>;
    // Both clicks, the cancelled one included, ask with the same filter and default extension.
    EXPECT_EQ(forms.dialogs.file_requests,
              std::vector<Request>(2, Request{"KVT files|*.kvt|All files|*.*", "kvt"}));
  }
}

// Enter in Edit1 or Edit2 is Start: refused as Start is refused, or the job.
TEST_F(JobFormTest, EnterIsStart) {
  // With an empty destination, Enter is refused with the same status line as Start, and no job
  // starts.
  WriteThreeMemberArchive();
  EnterInputs(kModeExtract, Path("three.kvt"), "");
  job_.EnterPressed();
  EXPECT_FALSE(job_.Busy());
  EXPECT_EQ(forms_.started, 0);
  EXPECT_EQ(view_.status, "Nothing extracted: choose a destination directory first.");

  EnterInputs(kModeList, Path("three.kvt"));
  job_.EnterPressed();
  ASSERT_TRUE(job_.Busy());
  ASSERT_TRUE(forms_.WaitForJobs(1));
  EXPECT_EQ(forms_.started, 1);
  ExpectThreeMembersListed();
  EXPECT_EQ(view_.closed_count, 0);  // Enter is no Close
}

TEST(JobFormBrowseTest, BrowseForDirectory) {
  struct Case {
    const char* rules;
    int mode;
    const char* chosen;
    const char* edit2;
  };
  const Case cases[] = {
      {"Linux", kModeCreate, "/data/src", "/data/src/*"},
      {"Linux", kModeCreate, "/", "/*"},
      {"Linux", kModeCreate, "/data/src/", "/data/src/*"},
      {"Linux", kModeExtract, "/data/out", "/data/out"},
      {"Linux", kModeList, "/data/out", "/data/out"},
      {"Windows", kModeCreate, "C:\\data", "C:\\data\\*.*"},
      {"Windows", kModeCreate, "C:\\", "C:\\*.*"},
      {"Windows", kModeExtract, "C:\\out", "C:\\out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + ", mode " + std::to_string(c.mode) + ", " + c.chosen);
    Forms forms(std::string(c.rules) == "Linux" ? LinuxFormRules() : WindowsFormRules());
    forms.job.Mode = c.mode;
    forms.job_view.edit2 = "before";
    forms.dialogs.directories = {std::nullopt, c.chosen};
    forms.job.Button2Click();  // cancelled
    EXPECT_EQ(forms.job_view.edit2, "before");
    forms.job.Button2Click();
    EXPECT_EQ(forms.job_view.edit2, c.edit2);
    using Request = std::pair<std::string, std::string>;
    EXPECT_EQ(forms.dialogs.directory_requests,
              std::vector<Request>(2, Request{"Output directory", "."}));
    // Choosing a directory never starts a job, unlike choosing an archive in list mode.
    EXPECT_FALSE(forms.job.Busy());
  }
}

// Three ways of leaving a filled grid: Clear keeps the window shown, while Close and the window's
// close control close it once. All three must empty the rows, status, details and bar, and keep
// the header.
TEST_F(JobFormTest, ClearAndClosingEmptyTheRows) {
  WriteArchive("three.kvt", {{"a", "\\", "1"}, {"b", "\\", "22"}, {"c", "/d", "333"}});
  WriteArchive("two.kvt", {{"x", "\\", "1"}, {"y", "\\", "2"}});
  // The header from a fresh Forms is the one the form sets up when created; it is the reference
  // for the header after emptying.
  const std::vector<std::string> header = Forms().job_view.Header();
  for (const char* how : {"Clear", "Close", "close control"}) {
    SCOPED_TRACE(how);
    Forms forms;
    FakeJobView& view = forms.job_view;
    // Open1Click on the main window readies the job dialog; the status after StartAndWait shows
    // that the job it starts is a listing.
    forms.main.Open1Click();
    view.edit1 = Path("three.kvt");
    ASSERT_TRUE(forms.StartAndWait());
    ASSERT_EQ(view.cells[3][0], "c");
    const std::string what = how;
    if (what == "Clear")
      forms.job.Button5Click();
    else if (what == "Close")
      forms.job.Button4Click();
    else
      forms.job.CloseRequested();
    EXPECT_TRUE(view.RowsEmpty());
    EXPECT_EQ(view.Header(), header);
    EXPECT_EQ(view.status, "");
    EXPECT_FALSE(view.has_details);
    EXPECT_EQ(view.progress, 0);
    EXPECT_EQ(view.progress_text, "");
    EXPECT_EQ(view.shown, what == "Clear");
    EXPECT_EQ(view.closed_count, what == "Clear" ? 0 : 1);

    // The rows emptied are no rows of an earlier job for the next one.
    forms.main.Open1Click();
    view.edit1 = Path("two.kvt");
    ASSERT_TRUE(forms.StartAndWait());
    EXPECT_EQ(view.status, "2 member(s) listed.");
    EXPECT_TRUE(view.DimmedRows().empty());
    EXPECT_EQ(view.Row(3), Cells(kColumns));
  }
}

// For each answer, an archive already exists at the path. Only Yes replaces it; No and Cancel
// leave its bytes as they were and start no second job.
TEST_F(JobFormTest, OverwriteQuestion) {
  WriteTree("src/fresh.txt", "new data");
  const std::string archive = Path("old.kvt");
  for (Answer answer : {Answer::kYes, Answer::kNo, Answer::kCancel}) {
    const bool replaced = answer == Answer::kYes;
    SCOPED_TRACE(replaced ? "Yes" : answer == Answer::kNo ? "No" : "Cancel");
    // The archive is rewritten on each pass because the Yes pass replaced it.
    WriteArchive("old.kvt", {{"listed", "\\", "abcd"}});
    const std::string old_bytes = ReadFile(archive);
    Forms forms;
    FakeJobView& view = forms.job_view;
    // Rows of an earlier listing in the same showing.
    forms.job.Mode = kModeList;
    view.edit1 = archive;
    ASSERT_TRUE(forms.StartAndWait());

    forms.job.Mode = kModeCreate;
    view.edit2 = AllIn(Path("src"));
    // The fake's single queued answer is the reply to the overwrite question.
    forms.dialogs.answers = {answer};
    forms.job.Button3Click();
    ASSERT_EQ(forms.dialogs.messages.size(), 1u);
    const MessageRequest& question = forms.dialogs.messages[0];
    EXPECT_EQ(question.title, kProgramName);
    EXPECT_EQ(question.text, "Overwrite existing file " + archive + "?");
    EXPECT_EQ(question.icon, Icon::kQuestion);
    EXPECT_EQ(question.buttons, (std::vector<Answer>{Answer::kYes, Answer::kNo, Answer::kCancel}));
    if (replaced) {
      // Two jobs in all: the listing and the creation that replaced the archive.
      ASSERT_TRUE(forms.WaitForJobs(2));
      EXPECT_EQ(view.status, "1 file(s) archived.");
      EXPECT_EQ(view.Row(1, 4), (Cells{"fresh.txt", "\\", "8", "1"}));
      EXPECT_NE(ReadFile(archive).find("new data"), std::string::npos);
    } else {
      EXPECT_EQ(forms.started, 1);  // the listing only
      EXPECT_EQ(forms.queue.Pending(), 0u);
      EXPECT_EQ(view.status, "Nothing archived: " + archive + " is left as it was.");
      // Row 1 still shows the listing's row: offsets 69 to 73, the 4 bytes of "abcd".
      EXPECT_EQ(view.Row(1), (Cells{"listed", "\\", "4", "1", "69", "73"}));
      EXPECT_TRUE(view.inputs_enabled);
      EXPECT_EQ(ReadFile(archive), old_bytes);
    }
  }
}

// A stand-in job held after its first member: meanwhile the row shows, the
// inputs are off, and no button starts, asks, browses or clears.
TEST_F(JobFormTest, InputsAreDisabledWhileAJobRuns) {
  // The archive to create exists: a second Start would ask to overwrite it.
  WriteArchive("x.kvt", {{"a", "\\", "1"}});
  for (int mode : {kModeCreate, kModeExtract}) {
    SCOPED_TRACE(mode == kModeCreate ? "creation" : "extraction");
    Forms forms;
    FakeJobView& view = forms.job_view;
    JobForm& job = forms.job;
    Signal reached = forms.Hold(), release = forms.Hold();
    // The lambda is copied into the engine and runs on the job's thread, so the count lives in a
    // shared atomic that the test can still read afterwards.
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto held = [calls, reached, release](const char*, const char*, const kvt::ProgressFn& progress,
                                          kvt::Report*, kvt::JobControl*) mutable {
      ++*calls;
      progress(Native("/out/a.txt").c_str(), nullptr, 1, 3, KVT_PROGRESS_MEMBER);
      reached.Open();
      release.Wait();
      progress(Native("/out/b.txt").c_str(), nullptr, 2, 5, KVT_PROGRESS_MEMBER);
      return 2;
    };
    (mode == kModeCreate ? job.Engine.create : job.Engine.extract) = held;
    job.Mode = mode;
    view.edit1 = Path("x.kvt");
    view.edit2 = Native("/out");
    // x.kvt exists, so creation asks to overwrite it and the first Yes is used. The second Yes and
    // the queued file and directory would let a second Start, Browse or directory Browse go
    // through, so any of them running would show in the counts below.
    forms.dialogs.answers = {Answer::kYes, Answer::kYes};
    forms.dialogs.files = {std::string("/other.kvt")};
    forms.dialogs.directories = {std::string("/elsewhere")};
    job.Button3Click();
    const size_t asked = forms.dialogs.messages.size();
    EXPECT_EQ(asked, mode == kModeCreate ? 1u : 0u);
    EXPECT_FALSE(view.inputs_enabled);
    EXPECT_EQ(view.status, mode == kModeCreate ? "Archiving ..." : "Extracting ...");
    // Row writes reach the view through the queue, so the test runs the queue until the engine is
    // held and row 1's write has also run.
    ASSERT_TRUE(forms.queue.RunUntil([&] { return reached.IsOpen() && !view.cells[1][0].empty(); }));
    EXPECT_EQ(view.Row(1, 4), (Cells{"a.txt", "\\", "3", "1"}));
    EXPECT_TRUE(job.Busy());

    // While busy, none of these clicks may ask a question, open a dialog, change an edit, clear
    // the row, or start another job.
    job.Button3Click();  // Start
    job.Button1Click();  // Browse
    job.Button2Click();  // Browse
    job.Button5Click();  // Clear
    EXPECT_EQ(forms.dialogs.messages.size(), asked);
    EXPECT_TRUE(forms.dialogs.file_requests.empty());
    EXPECT_TRUE(forms.dialogs.directory_requests.empty());
    EXPECT_EQ(view.edit1, Path("x.kvt"));
    EXPECT_EQ(view.edit2, Native("/out"));
    EXPECT_EQ(view.cells[1][0], "a.txt");
    EXPECT_FALSE(view.inputs_enabled);
    EXPECT_EQ(forms.started, 1);

    release.Open();
    ASSERT_TRUE(forms.WaitForJobs(1));
    EXPECT_FALSE(job.Busy());
    EXPECT_TRUE(view.inputs_enabled);
    EXPECT_EQ(view.status, mode == kModeCreate ? "2 file(s) archived." : "2 file(s) extracted.");
    EXPECT_EQ(view.cells[2][0], "b.txt");
    EXPECT_EQ(calls->load(), 1);
    EXPECT_EQ(forms.started, 1);
  }
}

// Ten members are listed, then three. Rows 4 to 10 keep their old texts dimmed, and the status
// counts 3 rows written and 10 - 3 = 7 dimmed.
TEST_F(JobFormTest, RowsOfAnEarlierJobAreDimmed) {
  std::vector<kvt::test::RawMember> ten, three;
  for (int i = 1; i <= 10; ++i) ten.push_back({"old" + std::to_string(i), "\\", "x"});
  for (int i = 1; i <= 3; ++i) three.push_back({"new" + std::to_string(i), "/n", "yy"});
  WriteArchive("ten.kvt", ten);
  WriteArchive("three.kvt", three);
  EnterInputs(kModeList, Path("ten.kvt"));
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_EQ(view_.status, "10 member(s) listed.");

  view_.edit1 = Path("three.kvt");
  ASSERT_TRUE(forms_.StartAndWait());
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(view_.cells[row][0], "new" + std::to_string(row));
  // The rows below keep their texts, dimmed.
  for (int row = 4; row <= 10; ++row) EXPECT_EQ(view_.cells[row][0], "old" + std::to_string(row));
  EXPECT_EQ(view_.Row(11), Cells(kColumns));
  EXPECT_EQ(view_.DimmedRows(), (std::vector<int>{4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(view_.status,
            "3 member(s) listed. This job wrote 3 row(s); the 7 dimmed row(s) are left from an "
            "earlier job.");

  // A longer job writes over them, undimmed.
  view_.edit1 = Path("ten.kvt");
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_TRUE(view_.DimmedRows().empty());
  EXPECT_EQ(view_.status, "10 member(s) listed.");
  EXPECT_EQ(view_.cells[2][0], "old2");
}

// A refused Start leaves no figures of the job before on the bar.
TEST_F(JobFormTest, RefusedStartEmptiesTheBar) {
  // A successful extraction leaves "1 B of 1 B" on the bar, which the refused Start below must
  // clear.
  WriteArchive("one.kvt", {{"a", "\\", "1"}});
  EnterInputs(kModeExtract, Path("one.kvt"), Path("out"));
  ASSERT_TRUE(forms_.StartAndWait());
  ASSERT_EQ(view_.progress_text, "1 B of 1 B");
  EnterInputs(kModeExtract, Path("one.kvt"), "");
  job_.Button3Click();
  EXPECT_EQ(view_.progress_text, "");
  EXPECT_EQ(view_.progress, 0);

  EXPECT_EQ(forms_.started, 1);
  // Here the refusal is the No answer to the overwrite question, since one.kvt exists. "stale" is
  // planted so it is clear the text was written, not just left empty.
  EnterInputs(kModeCreate, Path("one.kvt"), AllIn(Path("out")));
  forms_.dialogs.answers = {Answer::kNo};  // keep the existing archive
  view_.progress_text = "stale";
  job_.Button3Click();
  EXPECT_EQ(view_.progress_text, "");
}

// A source folder that is not there is said to be, not "no file fits".
TEST_F(JobFormTest, MissingSourceFolderIsNamed) {
  // rfind(prefix, 0) == 0 checks only that the status starts with the prefix, since the rest is
  // the platform's own error text.
  EnterInputs(kModeCreate, Path("new.kvt"), AllIn(Path("nosuchdir")));
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_EQ(view_.status.rfind("0 file(s) archived; no archive written. " + Path("nosuchdir") +
                                   ": cannot read the directory: ",
                               0),
            0u)
      << view_.status;
  EXPECT_FALSE(kvt::test::Exists(Path("new.kvt")));
}

// An empty destination would be the process's working directory.
TEST_F(JobFormTest, EmptyDestinationIsRefused) {
  WriteArchive("one.kvt", {{"a", "\\", "1"}});
  std::atomic<int> calls{0};
  job_.Engine.extract = [&calls](const char*, const char*, const kvt::ProgressFn&, kvt::Report*,
                                 kvt::JobControl*) {
    ++calls;
    return 0;
  };
  // An empty destination, spaces only, and spaces with a tab are all treated as no destination.
  for (const char* destination : {"", "   ", " \t "}) {
    SCOPED_TRACE(std::string("\"") + destination + "\"");
    EnterInputs(kModeExtract, Path("one.kvt"), destination);
    job_.Button3Click();
    EXPECT_EQ(forms_.started, 0);
    EXPECT_EQ(forms_.queue.Pending(), 0u);
    EXPECT_EQ(view_.status, "Nothing extracted: choose a destination directory first.");
    EXPECT_TRUE(view_.inputs_enabled);
  }
  EXPECT_EQ(calls.load(), 0);
}

// Several members that cannot be written: the line names the first one's
// cause and counts the others, and every problem is in the details.
TEST_F(JobFormTest, LongOutcomeGoesToTheDetails) {
  // Directories stand where members 2 to 4 would be written, so only member 1 is extracted.
  WriteArchive("four.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "bb"}, {"c.txt", "\\", "cc"},
                            {"d.txt", "\\", "dd"}});
  // A directory where each of members 2 to 4 would go.
  for (const char* blocked : {"out/b.txt", "out/c.txt", "out/d.txt"})
    kvt::test::MakeDirs(Path(blocked));
  EnterInputs(kModeExtract, Path("four.kvt"), Path("out"));
  ASSERT_TRUE(forms_.StartAndWait());
  // The status names only the first problem, then counts the other two as "2 more in Details".
  EXPECT_EQ(view_.status, "1 file(s) extracted. " + Path("out/b.txt") +
                              ": cannot create the file: " + kvt::platform::kErrorIsDirectory.Text() +
                              "; member #2 skipped; 2 more in Details.");
  EXPECT_TRUE(view_.has_details);

  // The Details text has one line per problem, in member order, each naming its path and member
  // number 2, 3 or 4.
  const std::vector<std::string> lines = DetailsLines();
  ASSERT_EQ(lines.size(), 3u);
  const char* names[] = {"out/b.txt", "out/c.txt", "out/d.txt"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].rfind(Path(names[i]) + ": cannot create the file", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find("member #" + std::to_string(i + 2) + " skipped"), std::string::npos);
  }

  // A job without problems has no details.
  EnterInputs(kModeList, Path("four.kvt"));
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_EQ(view_.status, "4 member(s) listed.");
  EXPECT_FALSE(view_.has_details);
  job_.DetailsClick();
  EXPECT_EQ(forms_.dialogs.details.size(), 1u);
}

}  // namespace
}  // namespace kvtgui::test
