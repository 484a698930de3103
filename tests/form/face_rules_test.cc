// What each face once decided on its own and the form decides now: where the
// focus goes when the dialog shows and a job starts and ends, which rows are
// dimmed, and how an archive from the command line or a drop waits for the
// event loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_fixture.h"

namespace kvtgui::test {
namespace {

using Moves = std::vector<std::string>;

class FaceRulesTest : public FormTest {
 protected:
  void SetUp() override { WriteThreeMemberArchive(); }
};

// Shown: Edit1. A job: the grid while the inputs are off (a disabled input
// cannot hold the focus, and Escape must still stop the job), then Edit1.
TEST_F(FaceRulesTest, FocusOnShowAndAroundAJob) {
  bool inputs_on_when_grid_focused = false;
  view_.modal_body = [&] {
    job_.FormShow();
    EXPECT_EQ(view_.focus_moves, Moves({"Edit1"}));
    view_.focus_moves.clear();
    view_.edit1 = Path("three.kvt");
    job_.Button3Click();
    ASSERT_TRUE(job_.Busy());
    inputs_on_when_grid_focused = view_.inputs_enabled;
    EXPECT_EQ(view_.focus_moves, Moves({"grid"}));
    ASSERT_TRUE(forms_.WaitForJobs(1));
    EXPECT_TRUE(view_.inputs_enabled);
    EXPECT_EQ(view_.focus_moves, Moves({"grid", "Edit1"}));
  };
  forms_.main.Open1Click();
  EXPECT_FALSE(inputs_on_when_grid_focused);
  ExpectThreeMembersListed();
}

// A refused Start (nothing to extract into) moves no focus.
TEST_F(FaceRulesTest, ARefusedStartLeavesTheFocus) {
  EnterInputs(kModeExtract, Path("three.kvt"), "");
  job_.Button3Click();
  EXPECT_FALSE(job_.Busy());
  EXPECT_TRUE(view_.focus_moves.empty());
}

// The faces draw dimmed rows from RowDimmed: it agrees with every row the
// view was told of, before, during and after the jobs, and after Clear.
TEST_F(FaceRulesTest, RowDimmedAgreesWithTheView) {
  std::vector<kvt::test::RawMember> one{{"only", "\\", "x"}};
  WriteArchive("one.kvt", one);
  auto agree = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int row = 1; row < kRows; ++row) ASSERT_EQ(job_.RowDimmed(row), view_.dimmed[row]) << row;
  };
  agree("before any job");
  EnterInputs(kModeList, Path("three.kvt"));
  ASSERT_TRUE(forms_.StartAndWait());
  agree("after the first job");
  EXPECT_TRUE(view_.DimmedRows().empty());

  view_.edit1 = Path("one.kvt");
  ASSERT_TRUE(forms_.StartAndWait());
  agree("after a shorter job");
  EXPECT_EQ(view_.DimmedRows(), (std::vector<int>{2, 3}));
  // Outside the grid nothing is dimmed.
  EXPECT_FALSE(job_.RowDimmed(0));
  EXPECT_FALSE(job_.RowDimmed(kRows));
  EXPECT_FALSE(job_.RowDimmed(-1));

  job_.Button5Click();
  agree("after Clear");
  EXPECT_TRUE(view_.DimmedRows().empty());
}

// The command line's archive and a drop are opened from the queue, not
// inside the call: the window is up first, and the drop's source is not held
// by the modal dialog.
TEST_F(FaceRulesTest, ArchivesFromOutsideWaitForTheEventLoop) {
  const std::string archive = Path("three.kvt");
  view_.modal_body = [&] { job_.FormShow(); };

  forms_.main.OpenArchiveArgument({"--", archive});
  EXPECT_EQ(view_.shown_count, 0);
  ASSERT_TRUE(forms_.WaitForJobs(1));
  EXPECT_EQ(view_.shown_count, 1);
  EXPECT_EQ(view_.edit1, archive);
  ExpectThreeMembersListed();

  view_.shown = false;  // closed by the user
  forms_.main.OpenArchiveArgument({"-x"});
  EXPECT_TRUE(forms_.main.Drop({archive}));
  EXPECT_EQ(view_.shown_count, 1);
  ASSERT_TRUE(forms_.WaitForJobs(2));
  EXPECT_EQ(view_.shown_count, 2);

  view_.shown = false;
  EXPECT_FALSE(forms_.main.Drop({archive, archive}));
  EXPECT_FALSE(forms_.main.Drop({""}));
  EXPECT_EQ(forms_.queue.Pending(), 0u);
  EXPECT_EQ(view_.shown_count, 2);
}

}  // namespace
}  // namespace kvtgui::test
