// Fakes of what a face gives the windows' logic: the two views, the dialogs
// and the queue to the GUI thread. The test thread plays the GUI thread: it
// runs what the job's threads post when it calls RunUntil.
#ifndef KVT_TESTS_FORM_FORM_FIXTURE_H_
#define KVT_TESTS_FORM_FORM_FIXTURE_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_dialogs.h"
#include "form_rules.h"
#include "job_form.h"
#include "main_form.h"
#include "ports.h"
#include "progress.h"
#include "report.h"
#include "test_support.h"

namespace kvtgui::test {

class FakeQueue : public UiQueue {
 public:
  void Post(std::function<void()> fn) override;
  // Runs what is posted, in order, until done() holds; false when it still
  // does not after timeout.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Functions posted and not run yet.
  size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> pending_;
};

class FakeJobView : public JobView {
 public:
  struct Placement {
    int left, top, width, height;
    bool operator==(const Placement&) const = default;
  };

  std::string caption;
  std::vector<Placement> places;
  int maximized = 0;
  std::string edit1, edit2, label1, label2;
  bool second_row_visible = true;
  std::vector<int> widths;
  std::string cells[kRows][kColumns];  // row 0: the header
  bool dimmed[kRows] = {};
  int outside_grid = 0;  // cell or row calls beyond the grid
  bool inputs_enabled = true;
  std::string button4 = "&Close";
  int focus_edit1 = 0;     // FocusEdit1 calls
  // Where each FocusEdit1 and FocusGrid put the focus, in order: "Edit1", "grid".
  std::vector<std::string> focus_moves;
  int first_row_shown = 0;  // ShowFirstRow calls
  std::string status;
  bool has_details = false;
  int progress = 0;
  std::string progress_text;
  std::vector<int> progress_seen;  // every value set, in order
  int shown_count = 0;
  int closed_count = 0;
  bool shown = false;
  // Runs inside ShowModal, as the user would while the dialog is up.
  std::function<void()> modal_body;

  std::vector<std::string> Row(int row, int columns = kColumns) const;
  std::vector<std::string> Header() const { return Row(0); }
  // Rows 1 to 499 hold no text.
  bool RowsEmpty() const;
  std::vector<int> DimmedRows() const;

  void SetCaption(const std::string& text) override { caption = text; }
  void Place(int left, int top, int width, int height) override {
    places.push_back({left, top, width, height});
  }
  void Maximize() override { ++maximized; }
  std::string Edit1Text() const override { return edit1; }
  void SetEdit1(const std::string& text) override { edit1 = text; }
  std::string Edit2Text() const override { return edit2; }
  void SetEdit2(const std::string& text) override { edit2 = text; }
  void SetLabel1(const std::string& text) override { label1 = text; }
  void SetLabel2(const std::string& text) override { label2 = text; }
  void SetSecondRowVisible(bool visible) override { second_row_visible = visible; }
  void SetHeader(const std::vector<std::string>& texts, const std::vector<int>& column_widths) override;
  void SetCell(int row, int column, const std::string& text) override;
  void SetRowDimmed(int row, bool dim) override;
  void ClearRows() override;
  void ShowFirstRow() override { ++first_row_shown; }
  void SetInputsEnabled(bool enabled) override { inputs_enabled = enabled; }
  void SetButton4Caption(const std::string& text) override { button4 = text; }
  void FocusEdit1() override {
    ++focus_edit1;
    focus_moves.push_back("Edit1");
  }
  void FocusGrid() override { focus_moves.push_back("grid"); }
  void SetStatus(const std::string& line, bool details) override {
    status = line;
    has_details = details;
  }
  void SetProgress(int thousandths, const std::string& text) override;
  void ShowModal() override;
  void CloseWindow() override {
    ++closed_count;
    shown = false;
  }
  bool IsShown() const override { return shown; }
};

class FakeMainView : public MainView {
 public:
  std::string caption;
  std::vector<std::pair<int, int>> places;
  int closed_count = 0;

  void SetCaption(const std::string& text) override { caption = text; }
  void Place(int left, int top) override { places.emplace_back(left, top); }
  void CloseWindow() override { ++closed_count; }
};

// A one-way signal between threads, closed until opened. Copies share it.
class Signal {
 public:
  void Open();
  bool IsOpen() const;
  void Wait() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// An extraction or creation as JobForm::Engine holds it.
using EngineFn = std::function<int32_t(const char*, const char*, const kvt::ProgressFn&,
                                       kvt::Report*, kvt::JobControl*)>;
// Runs `real` (the engine's own, or another HeldAt), holding its job at the
// first report of member `at`: opens `reached`, then waits for `release`.
EngineFn HeldAt(EngineFn real, int32_t at, Signal reached, Signal release);

// The two windows over the fakes, created as the program creates them.
class Forms {
 public:
  explicit Forms(const FormRules& rules = NativeFormRules());
  // Lets every held job go before the job dialog's logic goes.
  ~Forms();

  // A signal opened at the latest when these forms go: what a stand-in
  // engine waits on to hold a job.
  Signal Hold();
  // Runs the queue until `count` jobs have ended in all.
  bool WaitForJobs(size_t count);
  // Clicks Start and runs the queue until that job has ended.
  bool StartAndWait();
  // Puts the job dialog in a mode with the two edits' texts, then starts
  // the job and waits for it, as StartAndWait.
  bool RunJob(int mode, const std::string& edit1, const std::string& edit2 = {});

  FakeQueue queue;
  FakeJobView job_view;
  FakeMainView main_view;
  FakeDialogs dialogs;
  MainForm main;
  JobForm job;
  int started = 0;           // jobs started
  std::vector<JobEnd> ends;  // every job that ended, in order

 private:
  std::vector<Signal> holds_;
};

// Both platforms' rules, for the cases where they differ.
struct NamedRules {
  const char* name;
  const FormRules* rules;
};
std::vector<NamedRules> BothRules();

// The build's all-files mask after a directory: a filespec of every file below it.
std::string AllIn(const std::string& dir);

// The program's name as the About box and the questions show it.
constexpr const char* kProgramName = "kvt_form_tests";

// A row of the grid, its six texts.
using Cells = std::vector<std::string>;

// A scratch directory and the two windows over the fakes, with the build's
// own rules: for the jobs on real files.
class FormTest : public ::testing::Test {
 protected:
  // A path below the scratch directory, written with slashes.
  std::string Path(const std::string& relative) const { return dir_ / relative; }
  void WriteArchive(const std::string& relative, const std::vector<kvt::test::RawMember>& members);
  // "three.kvt": a.txt at the top, b.txt in /docs and an empty member in
  // /docs/old; and the rows its listing shows.
  void WriteThreeMemberArchive();
  void ExpectThreeMembersListed() const;
  // A file below the scratch directory, its directories made.
  void WriteTree(const std::string& relative, const std::string& bytes);
  // The inputs as the user leaves them before Start.
  void EnterInputs(int mode, const std::string& edit1, const std::string& edit2 = "");
  // The row that shows the member called name, or -1.
  int RowOf(const std::string& name) const;
  // Clicks Details: one Details window, titled by the program, is asked
  // for; its text's lines, or none when none came.
  std::vector<std::string> DetailsLines();

  kvt::test::ScopedTempDir dir_;
  Forms forms_;
  FakeJobView& view_ = forms_.job_view;
  JobForm& job_ = forms_.job;
};

}  // namespace kvtgui::test

#endif  // KVT_TESTS_FORM_FORM_FIXTURE_H_
