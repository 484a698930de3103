/*
 * Fakes for the form's event loop, job view and engine, plus the fixtures that wire them. Forms
 * joins a main form and a job form over one shared view, dialog fake and queue, and records each
 * finished job in ends. Tests then drive the queue on their own thread with WaitForJobs or
 * StartAndWait until enough jobs have ended. HeldAt and Hold pause an engine thread at a chosen
 * member, and Forms opens every held signal on destruction.
 */
#include "form_fixture.h"

#include <filesystem>

#include "path_rules.h"

namespace kvtgui::test {

// The push happens under the lock, and the notify after it is released, so a waiter in RunUntil
// can take the lock at once.
void FakeQueue::Post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(fn));
  }
  posted_.notify_all();
}

// Posted functions run one at a time on the caller's thread, with done() checked before each; the
// deadline is checked only after a 5 ms wait finds nothing pending.
bool FakeQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    std::function<void()> next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Wakes now and then: done() may wait on another thread, not on a post.
      if (!posted_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !pending_.empty(); })) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        continue;
      }
      next = std::move(pending_.front());
      pending_.pop_front();
    }
    // This runs outside the lock, so the function may Post again without deadlocking.
    next();
  }
  return true;
}

size_t FakeQueue::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

std::vector<std::string> FakeJobView::Row(int row, int columns) const {
  // cells[row] is read as a plain array: row must lie in the grid and columns must not exceed
  // kColumns.
  return std::vector<std::string>(cells[row], cells[row] + columns);
}

bool FakeJobView::RowsEmpty() const {
  // Row 0 holds the header, so only data rows count.
  for (int row = 1; row < kRows; ++row)
    for (const std::string& cell : cells[row])
      if (!cell.empty()) return false;
  return true;
}

std::vector<int> FakeJobView::DimmedRows() const {
  std::vector<int> rows;
  // Unlike RowsEmpty, this also reports the header row.
  for (int row = 0; row < kRows; ++row)
    if (dimmed[row]) rows.push_back(row);
  return rows;
}

void FakeJobView::SetHeader(const std::vector<std::string>& texts,
                            const std::vector<int>& column_widths) {
  // Texts beyond kColumns are dropped, and columns with no text get a blank header.
  for (int column = 0; column < kColumns; ++column)
    cells[0][column] = column < static_cast<int>(texts.size()) ? texts[column] : "";
  widths = column_widths;
}

void FakeJobView::SetCell(int row, int column, const std::string& text) {
  // Writes outside the grid are counted rather than stored, so a test can assert the form never
  // addressed one.
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
    ++outside_grid;
    return;
  }
  cells[row][column] = text;
}

void FakeJobView::SetRowDimmed(int row, bool dim) {
  if (row < 0 || row >= kRows) {
    ++outside_grid;
    return;
  }
  dimmed[row] = dim;
}

void FakeJobView::ClearRows() {
  // The header row and its dim flag are left as they were.
  for (int row = 1; row < kRows; ++row) {
    for (std::string& cell : cells[row]) cell.clear();
    dimmed[row] = false;
  }
}

void FakeJobView::SetProgress(int thousandths, const std::string& text) {
  progress = thousandths;
  progress_text = text;
  // progress holds only the latest value, while progress_seen keeps each value in call order.
  progress_seen.push_back(thousandths);
}

void FakeJobView::ShowModal() {
  ++shown_count;
  shown = true;
  if (modal_body) {
    // The body runs from a copy, so it may reassign modal_body without destroying the function
    // that is running.
    std::function<void()> body = modal_body;
    body();
  }
}

void Signal::Open() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = true;
  }
  // open stays set, so a Wait that starts after Open returns at once.
  state_->cv.notify_all();
}

bool Signal::IsOpen() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->open;
}

void Signal::Wait() const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->cv.wait(lock, [&] { return state_->open; });
}

// The wrapper forwards every call to real, except that once member index at reports
// KVT_PROGRESS_MEMBER, the engine thread opens reached and blocks until release is opened.
EngineFn HeldAt(EngineFn real, int32_t at, Signal reached, Signal release) {
  return [real, at, reached, release](const char* archive, const char* second,
                                      const kvt::ProgressFn& progress, kvt::Report* report,
                                      kvt::JobControl* control) mutable {
    return real(
        archive, second,
        [&](const char* path, const TArchiveHeader* header, int32_t index, int32_t size,
            int32_t written) {
          // The real callback's result is returned unchanged after the hold.
          const int32_t r = progress(path, header, index, size, written);
          if (index == at && written == KVT_PROGRESS_MEMBER) {
            reached.Open();
            release.Wait();
          }
          return r;
        },
        report, control);
  };
}

Forms::Forms(const FormRules& rules)
    : main(main_view, dialogs, queue, rules), job(job_view, dialogs, queue, rules) {
  main.Attach(job);
  job.on_job_started = [this] { ++started; };
  job.on_job_finished = [this](const JobEnd& end) { ends.push_back(end); };
  main.FormCreate();
  job.FormCreate();
}

Forms::~Forms() {
  // This releases any engine thread still blocked in a HeldAt callback, which could otherwise keep
  // waiting after the fixture is gone.
  for (Signal& hold : holds_) hold.Open();
}

Signal Forms::Hold() {
  // A copy is kept here so the destructor can open it; the caller gets another copy of the same
  // signal.
  holds_.emplace_back();
  return holds_.back();
}

bool Forms::WaitForJobs(size_t count) {
  // count is a total since construction, not a number of new jobs; StartAndWait passes the current
  // size plus one.
  return queue.RunUntil([&] { return ends.size() >= count; });
}

bool Forms::StartAndWait() {
  const size_t before = ends.size();
  job.Button3Click();
  // Start can refuse, for example when there is nothing to extract into; the status text is then
  // shown in the test failure.
  if (!job.Busy()) {
    ADD_FAILURE() << "Start began no job; status: " << job_view.status;
    return false;
  }
  return WaitForJobs(before + 1);
}

bool Forms::RunJob(int mode, const std::string& edit1, const std::string& edit2) {
  job.Mode = mode;
  job_view.edit1 = edit1;
  job_view.edit2 = edit2;
  return StartAndWait();
}

std::vector<NamedRules> BothRules() {
  return {{"Linux", &LinuxFormRules()}, {"Windows", &WindowsFormRules()}};
}

void FormTest::WriteArchive(const std::string& relative,
                            const std::vector<kvt::test::RawMember>& members) {
  kvt::test::RawArchive archive;
  archive.members = members;
  kvt::test::WriteFile(Path(relative), archive.Bytes());
}

void FormTest::WriteThreeMemberArchive() {
  WriteArchive("three.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "/docs", "hello"},
                             {"empty", "/docs/old", ""}});
}

void FormTest::ExpectThreeMembersListed() const {
  // The data start after the header and three entries: 16 + 3 x 53.
  EXPECT_EQ(view_.Row(1), (Cells{"a.txt", "\\", "3", "1", "175", "178"}));
  // Each member starts where the previous one ends: 175 + 3 = 178, then 178 + 5 = 183, and the
  // empty member starts and ends at 183.
  EXPECT_EQ(view_.Row(2), (Cells{"b.txt", "/docs", "5", "2", "178", "183"}));
  EXPECT_EQ(view_.Row(3), (Cells{"empty", "/docs/old", "0", "3", "183", "183"}));
  EXPECT_EQ(view_.Row(4), Cells(kColumns));
  EXPECT_EQ(view_.status, "3 member(s) listed.");
}

void FormTest::WriteTree(const std::string& relative, const std::string& bytes) {
  const std::string path = Path(relative);
  // Parent directories are created first, so nested relative paths can be written.
  kvt::test::MakeDirs(std::filesystem::path(path).parent_path().string());
  kvt::test::WriteFile(path, bytes);
}

void FormTest::EnterInputs(int mode, const std::string& edit1, const std::string& edit2) {
  job_.Mode = mode;
  view_.edit1 = edit1;
  view_.edit2 = edit2;
}

int FormTest::RowOf(const std::string& name) const {
  for (int row = 1; row < kRows; ++row)
    if (view_.cells[row][0] == name) return row;
  // -1 means no data row has this name in column 0.
  return -1;
}

std::vector<std::string> FormTest::DetailsLines() {
  const size_t asked = forms_.dialogs.details.size();
  job_.DetailsClick();
  EXPECT_EQ(forms_.dialogs.details.size(), asked + 1);
  // Unless exactly one new details box was opened, the test fails and no lines are returned.
  if (forms_.dialogs.details.size() != asked + 1) return {};
  EXPECT_EQ(forms_.dialogs.details.back().first, kProgramName);
  const std::string& text = forms_.dialogs.details.back().second;
  std::vector<std::string> lines;
  // The text is split on '\n': "a\nb\n" gives "a" and "b" with no empty last line, and an empty
  // text gives no lines.
  for (size_t begin = 0, end; begin < text.size(); begin = end + 1) {
    end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
}

std::string AllIn(const std::string& dir) {
  // The separator is added only when it is missing, then the native all-files pattern is appended.
  return kvt::AddTrailingSeparator(dir) + kvt::NativeRules().all_files;
}

}  // namespace kvtgui::test
