// Stopping a job: with Stop (Button4's place while a job runs) or Escape,
// which keep the window, or by closing the window, which asks first; what
// an extraction and a creation leave, and when the dialog closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "create.h"
#include "extract.h"
#include "form_fixture.h"
#include "path_rules.h"

namespace kvtgui::test {
namespace {

using kvt::test::Content;
using kvt::test::Exists;
using kvt::test::NamesIn;
using kvt::test::ReadFile;

std::string MemberName(int i) { return (i < 10 ? "m0" : "m") + std::to_string(i); }

class JobStopTest : public FormTest {
 protected:
  static constexpr int kMembers = 20;

  // An archive of kMembers members of 4 KiB each.
  void SetUp() override {
    std::vector<kvt::test::RawMember> members;
    for (int i = 1; i <= kMembers; ++i) members.push_back({MemberName(i), "\\", Content(4096, i)});
    WriteArchive("many.kvt", members);
  }

  // Extract: the archive into "out", with the real extraction held at member 5.
  void StartHeldExtraction(Forms& forms, Signal reached, Signal release) {
    std::filesystem::remove_all(Path("out"));
    kvt::test::MakeDirs(Path("out"));
    forms.job.Engine.extract = HeldAt(kvtgui::JobEngine{}.extract, 5, reached, release);
    forms.main.Extract1Click();
    forms.job_view.edit1 = Path("many.kvt");
    forms.job_view.edit2 = Path("out");
    forms.job.Button3Click();
    ASSERT_TRUE(forms.job.Busy());
    // The members before the hold were posted before it: their rows show
    // once what is posted has run.
    ASSERT_TRUE(
        forms.queue.RunUntil([&] { return reached.IsOpen() && forms.queue.Pending() == 0; }));
  }
};

const char* const kStopQuestion = "A job is running. Stop it and close the window?";

// Stop and Escape stop at once, without a question, and the window stays:
// the rows written so far, the status saying what is on disk and what was
// not reached, the inputs back, Close in Button4's place and the focus in
// Edit1. Rows of the job before are dimmed from the start.
TEST_F(JobStopTest, StopKeepsTheWindowAndSaysWhatWasLeft) {
  for (const char* key : {"Stop", "Escape"}) {
    SCOPED_TRACE(key);
    Forms forms;
    FakeJobView& view = forms.job_view;
    forms.main.Open1Click();
    view.edit1 = Path("many.kvt");
    ASSERT_TRUE(forms.StartAndWait());
    ASSERT_EQ(view.Row(kMembers)[0], MemberName(kMembers));
    const int focused = view.focus_edit1;
    const int first_row_shown = view.first_row_shown;

    Signal reached = forms.Hold(), release = forms.Hold();
    ASSERT_NO_FATAL_FAILURE(StartHeldExtraction(forms, reached, release));
    EXPECT_EQ(view.button4, "&Stop");
    EXPECT_FALSE(view.inputs_enabled);
    EXPECT_EQ(view.first_row_shown, first_row_shown + 1);
    EXPECT_TRUE(view.dimmed[kMembers]) << "an old row is dimmed while the job runs";
    EXPECT_FALSE(view.dimmed[1]) << "a row this job wrote is not";

    if (std::string(key) == "Stop")
      forms.job.Button4Click();
    else
      forms.job.EscapePressed();
    EXPECT_TRUE(forms.dialogs.messages.empty());
    EXPECT_EQ(view.status, "Stopping ...");
    release.Open();
    ASSERT_TRUE(forms.WaitForJobs(2));

    EXPECT_TRUE(view.shown);
    EXPECT_EQ(view.closed_count, 0);
    EXPECT_TRUE(forms.ends[1].stopped);
    EXPECT_EQ(forms.ends[1].result, 5);
    EXPECT_EQ(view.status,
              "Stopped: 5 file(s) extracted, 15 not. "
              "This job wrote 5 row(s); the 15 dimmed row(s) are left from an earlier job.");
    EXPECT_TRUE(view.has_details);
    EXPECT_EQ(view.button4, "&Close");
    EXPECT_TRUE(view.inputs_enabled);
    EXPECT_EQ(view.focus_edit1, focused + 1);
    EXPECT_EQ(view.Row(5)[0], MemberName(5));
    EXPECT_FALSE(view.dimmed[5]);
    EXPECT_TRUE(view.dimmed[6]) << "the listing's row 6 is not this job's";
    EXPECT_EQ(NamesIn(Path("out")).size(), 5u);

    // With no job, Escape closes the window (and clears it) as Close does.
    forms.job.EscapePressed();
    EXPECT_EQ(view.closed_count, 1);
    EXPECT_TRUE(view.RowsEmpty());
  }
}

// The window's close control during a job asks whether to stop the job and
// close the window.
TEST_F(JobStopTest, ClosingDuringAnExtractionAsksWhetherToStop) {
  for (Answer answer : {Answer::kYes, Answer::kNo}) {
    const bool stop = answer == Answer::kYes;
    SCOPED_TRACE(stop ? "Yes" : "No");
    Forms forms;
    FakeJobView& view = forms.job_view;
    Signal reached = forms.Hold(), release = forms.Hold();
    ASSERT_NO_FATAL_FAILURE(StartHeldExtraction(forms, reached, release));

    forms.dialogs.answers = {answer};
    forms.job.CloseRequested();  // the title bar's close control
    ASSERT_EQ(forms.dialogs.messages.size(), 1u);
    const MessageRequest& question = forms.dialogs.messages[0];
    EXPECT_EQ(question.title, kProgramName);
    EXPECT_EQ(question.text, kStopQuestion);
    EXPECT_EQ(question.icon, Icon::kQuestion);
    EXPECT_EQ(question.buttons, (std::vector<Answer>{Answer::kYes, Answer::kNo}));
    // The dialog stays until the job has ended.
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(view.closed_count, 0);
    if (stop) {
      EXPECT_EQ(view.status, "Stopping ...");
      forms.job.CloseRequested();  // asked once only
      EXPECT_EQ(forms.dialogs.messages.size(), 1u);
    }

    release.Open();
    ASSERT_TRUE(forms.WaitForJobs(1));
    const JobEnd& end = forms.ends[0];
    EXPECT_EQ(end.stopped, stop);
    EXPECT_EQ(view.shown, !stop);
    EXPECT_EQ(view.closed_count, stop ? 1 : 0);
    EXPECT_TRUE(view.inputs_enabled);
    // Stopped: the member being written when asked is finished, no other is begun.
    const int written = stop ? 5 : kMembers;
    EXPECT_EQ(end.result, written);
    std::set<std::string> expected;
    for (int i = 1; i <= written; ++i) {
      expected.insert(MemberName(i));
      EXPECT_EQ(ReadFile(Path("out/" + MemberName(i))), Content(4096, i)) << MemberName(i);
    }
    EXPECT_EQ(NamesIn(Path("out")), expected);
    if (stop)
      EXPECT_TRUE(view.RowsEmpty());
    else
      EXPECT_EQ(view.status, "20 file(s) extracted.");
  }
}

// The job ends while the question is open (the face's event loop runs on
// under a message box): the answer still decides whether the dialog closes.
TEST_F(JobStopTest, JobEndsWhileTheQuestionIsOpen) {
  for (Answer answer : {Answer::kYes, Answer::kNo}) {
    const bool close = answer == Answer::kYes;
    SCOPED_TRACE(close ? "Yes" : "No");
    Forms forms;
    Signal reached = forms.Hold(), release = forms.Hold();
    ASSERT_NO_FATAL_FAILURE(StartHeldExtraction(forms, reached, release));
    forms.dialogs.answers = {answer};
    forms.dialogs.while_asking = [&] {
      release.Open();
      ASSERT_TRUE(forms.WaitForJobs(1));
    };
    forms.job.CloseRequested();
    EXPECT_EQ(forms.dialogs.messages.size(), 1u);
    EXPECT_FALSE(forms.job.Busy());
    EXPECT_EQ(forms.job_view.shown, !close);
    EXPECT_EQ(forms.job_view.closed_count, close ? 1 : 0);
  }
}

// A creation that writes no archive, stopped or finding nothing to store,
// leaves no archive behind, and an earlier archive of that name as it was,
// also when the user agreed to overwrite it.
TEST_F(JobStopTest, CreationThatWritesNoArchiveKeepsTheEarlierOne) {
  for (int i = 1; i <= 10; ++i) WriteTree("src/f" + std::to_string(i), Content(2048, i));
  struct Case {
    const char* name;
    bool stop;
    bool earlier;
    const char* mask;
  };
  const Case cases[] = {
      {"stopped, no earlier archive", true, false, nullptr},
      {"stopped, earlier archive", true, true, nullptr},
      {"no file fits, earlier archive", false, true, "*.none"},
  };
  const std::set<std::string> without_archive = NamesIn(dir_.path());
  std::set<std::string> with_archive = without_archive;
  with_archive.insert("made.kvt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forms forms;
    Signal reached = forms.Hold(), release = forms.Hold();
    forms.job.Engine.create = HeldAt(kvtgui::JobEngine{}.create, 3, reached, release);
    const std::string archive = Path("made.kvt");
    std::string earlier;
    if (c.earlier) {
      WriteArchive("made.kvt", {{"earlier", "\\", "kept"}});
      earlier = ReadFile(archive);
      forms.dialogs.answers.push_back(Answer::kYes);  // overwrite it
    }
    forms.main.New1Click();
    forms.job_view.edit1 = archive;
    forms.job_view.edit2 =
        kvt::AddTrailingSeparator(Path("src")) + (c.mask ? c.mask : kvt::NativeRules().all_files);
    forms.job.Button3Click();
    ASSERT_TRUE(forms.job.Busy());
    if (c.stop) {
      ASSERT_TRUE(forms.queue.RunUntil([&] { return reached.IsOpen(); }));
      forms.dialogs.answers.push_back(Answer::kYes);  // stop it
      forms.job.CloseRequested();
      release.Open();
      ASSERT_TRUE(forms.WaitForJobs(1));
      const JobEnd& end = forms.ends[0];
      EXPECT_TRUE(end.stopped);
      EXPECT_EQ(end.result, KVT_ERR_CREATE);
      EXPECT_EQ(end.report.failure.kind, kvt::ProblemKind::kStopped);
      EXPECT_EQ(forms.job_view.closed_count, 1);
    } else {
      ASSERT_TRUE(forms.WaitForJobs(1));
      EXPECT_EQ(forms.ends[0].result, 0);
    }
    // Nothing else is left beside it either.
    EXPECT_EQ(NamesIn(dir_.path()), c.earlier ? with_archive : without_archive);
    if (c.earlier && Exists(archive)) {
      EXPECT_EQ(ReadFile(archive), earlier);
    }
    std::filesystem::remove(archive);
  }
}

}  // namespace
}  // namespace kvtgui::test
