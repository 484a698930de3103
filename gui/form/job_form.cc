#include "job_form.h"

#include <algorithm>

#include "gui_paths.h"
#include "layout.h"
#include "path_rules.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "records.h"
#include "shown_text.h"
#include "user_folders.h"

namespace kvtgui {

const char* const kHeaders[kColumns] = {"File name", "Destination",  "Size (bytes)",
                                        "ID #",      "Start offset", "End offset"};
const int kColumnWidths[kColumns] = {250, 200, 100, 80, 135, 135};
const char* const kOpenFilter = "KVT files|*.kvt|All files|*.*";
const char* const kDefaultExt = "kvt";

JobForm::JobForm(JobView& view, Dialogs& dialogs, UiQueue& queue, const FormRules& rules)
    : view_(view), dialogs_(dialogs), queue_(queue), rules_(rules), runner_(queue) {}

void JobForm::Prepare(int mode, const std::string& edit1, const std::optional<std::string>& edit2,
                      const std::string& label1, const std::optional<std::string>& label2) {
  Mode = mode;
  start_when_shown_ = false;
  view_.SetEdit1(edit1);
  if (edit2) view_.SetEdit2(*edit2);
  view_.SetLabel1(label1);
  if (label2) view_.SetLabel2(*label2);
  view_.SetSecondRowVisible(label2.has_value());
  view_.Maximize();
}

void JobForm::FormCreate() {
  view_.SetCaption(Caption());
  view_.Place(1, 1, rules_.normal_width, rules_.normal_height);
  view_.Maximize();
  ExeDir = DirectoryOf(kvt::platform::ProgramPath(), *rules_.paths);
  ExeDirWritable = CanWriteIn(ExeDir);
  UserDir = UserFolder();
  // A home that cannot be written either (a service account's) is no
  // better: the program's folder stays.
  if (!UserDir.empty() && !CanWriteIn(UserDir)) UserDir.clear();
  view_.SetHeader(std::vector<std::string>(kHeaders, kHeaders + kColumns),
                  std::vector<int>(kColumnWidths, kColumnWidths + kColumns));
}

void JobForm::FormShow() {
  if (rules_.maximize_on_show) view_.Maximize();
  view_.FocusEdit1();
  if (!start_when_shown_) return;
  start_when_shown_ = false;
  // Posted: the face is still showing the dialog (and setting its focus),
  // which the job's first steps would disturb.
  queue_.Post([this] {
    if (view_.IsShown()) Button3Click();
  });
}

void JobForm::FormActivate() {
  if (rules_.maximize_on_show) view_.Maximize();
}

void JobForm::Button1Click() {
  if (Busy()) return;
  std::optional<std::string> file = dialogs_.OpenFile(kOpenFilter, kDefaultExt);
  if (!file) return;
  view_.SetEdit1(*file);
  if (Mode == kModeList) StartJob();
}

void JobForm::Button2Click() {
  if (Busy()) return;
  std::optional<std::string> dir = dialogs_.SelectDirectory("Output directory", ".");
  if (!dir) return;
  if (Mode == kModeCreate)
    view_.SetEdit2(kvt::AddTrailingSeparator(*dir, *rules_.paths) + rules_.paths->all_files);
  else
    view_.SetEdit2(*dir);
}

void JobForm::Button3Click() {
  if (Busy()) return;
  if (Mode == kModeCreate) {
    const std::string archive = view_.Edit1Text();
    if (!archive.empty() && kvt::platform::FileSystem::System().FileExists(archive)) {
      MessageRequest question{ApplicationTitle(),
                              "Overwrite existing file " + ShownText(archive, rules_) + "?",
                              Icon::kQuestion,
                              {Answer::kYes, Answer::kNo, Answer::kCancel}};
      if (dialogs_.Message(question) != Answer::kYes) {
        ResetProgress();
        SetStatus("Nothing archived: " + archive + " is left as it was.");
        return;
      }
      // Not deleted first: creation replaces it only once the new archive
      // is complete, so a creation that fails or is stopped keeps it.
    }
  } else if (Mode == kModeExtract && kvt::TrimControl(view_.Edit2Text()).empty()) {
    // An empty destination would be the process's working directory, which
    // the user never chose.
    ResetProgress();
    SetStatus("Nothing extracted: choose a destination directory first.");
    return;
  }
  StartJob();
}

void JobForm::Button4Click() {
  if (Busy())
    StopJob();
  else
    CloseRequested();
}

void JobForm::EscapePressed() { Button4Click(); }

void JobForm::EnterPressed() { Button3Click(); }

void JobForm::StopJob() {
  if (!Busy() || runner_.StopAsked()) return;
  runner_.Stop();
  SetStatus("Stopping ...");
}

void JobForm::Button5Click() {
  if (Busy()) return;
  FormClose();
}

void JobForm::DetailsClick() {
  if (details_.empty()) return;
  dialogs_.Details(ApplicationTitle(), details_);
}

void JobForm::CloseRequested() {
  if (Busy()) {
    if (close_after_job_) return;  // already stopping
    MessageRequest question{ApplicationTitle(), "A job is running. Stop it and close the window?",
                            Icon::kQuestion, {Answer::kYes, Answer::kNo}};
    if (dialogs_.Message(question) != Answer::kYes) return;
    if (Busy()) {
      runner_.Stop();
      close_after_job_ = true;
      SetStatus("Stopping ...");
      return;
    }
    // The job ended while the question was open: the window closes now.
  }
  FormClose();
  view_.CloseWindow();
}

void JobForm::FormClose() {
  view_.ClearRows();
  filled_.reset();
  this_job_.reset();
  SetStatus("");
  ResetProgress();
}

void JobForm::ResetProgress() {
  shown_progress_ = 0;
  view_.SetProgress(0, "");
}

int32_t JobForm::ListToGrid(const TArchiveHeader* /*Header*/, const TListItem* Item) {
  if (!Item) return 0;
  // Copied out of the packed record before it is compared or passed on.
  const uint32_t number = Item->FileNumber;
  highest_ = std::max(highest_, static_cast<int32_t>(std::min<uint32_t>(number, INT32_MAX)));
  if (number < 1 || number >= static_cast<uint32_t>(kRows)) return 0;
  const int row = static_cast<int>(number);
  MarkRow(row);
  view_.SetCell(row, 0, ShownText(kvt::FieldText(Item->FileName), rules_));
  view_.SetCell(row, 1, ShownText(kvt::FieldText(Item->Destination), rules_));
  view_.SetCell(row, 2, std::to_string(Item->FileSize));
  view_.SetCell(row, 3, std::to_string(Item->FileNumber));
  view_.SetCell(row, 4, std::to_string(Item->StartOffset));
  view_.SetCell(row, 5, std::to_string(Item->EndOffset));
  return 0;
}

int32_t JobForm::ProgressToGrid(const char* Path, const TArchiveHeader* /*Header*/, int32_t Index,
                                int32_t Size, int32_t Written) {
  if (Written != KVT_PROGRESS_MEMBER) return 0;
  highest_ = std::max(highest_, Index);
  if (Index < 1 || Index >= kRows) return 0;
  MarkRow(Index);
  const std::string path = Path ? Path : "";
  view_.SetCell(Index, 0, ShownText(kvt::FileNamePart(path, *rules_.paths), rules_));
  view_.SetCell(Index, 1, ShownText(MemberDestination(view_.Edit2Text(), path, *rules_.paths), rules_));
  view_.SetCell(Index, 2, std::to_string(Size));
  view_.SetCell(Index, 3, std::to_string(Index));
  return 0;
}

bool JobForm::RowDimmed(int row) const {
  if (row < 1 || row >= kRows) return false;
  const auto r = static_cast<size_t>(row);
  return filled_[r] && !this_job_[r];
}

// Written by this job: shown plain again (before its cells are set).
void JobForm::MarkRow(int row) {
  const bool was_dimmed = RowDimmed(row);
  filled_.set(static_cast<size_t>(row));
  this_job_.set(static_cast<size_t>(row));
  if (was_dimmed) view_.SetRowDimmed(row, false);
}

void JobForm::StartJob() {
  if (Busy()) return;
  // The texts go to the engine whole, however long.
  request_ = JobRequest{Mode, view_.Edit1Text(), view_.Edit2Text()};
  highest_ = 0;
  this_job_.reset();
  close_after_job_ = false;
  // Rows of earlier jobs are dimmed from the start; each row this job
  // writes is shown plain again. The view starts at the first member.
  for (int row = 1; row < kRows; ++row)
    if (RowDimmed(row)) view_.SetRowDimmed(row, true);
  view_.ShowFirstRow();
  // The inputs cannot hold the focus while they are off; on the grid it
  // still takes Escape (stop) and Tab. It goes to Edit1 when the job ends.
  view_.FocusGrid();
  view_.SetInputsEnabled(false);
  view_.SetButton4Caption(kStopCaption);
  SetStatus(Mode == kModeCreate ? "Archiving ..." : Mode == kModeList ? "Listing ..." : "Extracting ...");
  ResetProgress();
  JobEvents events;
  events.item = [this](const TListItem& item) { ListToGrid(nullptr, &item); };
  events.member = [this](const std::string& path, int32_t index, int32_t size) {
    ProgressToGrid(path.c_str(), nullptr, index, size, KVT_PROGRESS_MEMBER);
  };
  events.tick = [this] { ShowProgress(false, runner_.Done(), runner_.Total()); };
  events.finished = [this](const JobEnd& end) { Finished(end); };
  runner_.Start(request_, Engine, std::move(events));
  if (on_job_started) on_job_started();
}

void JobForm::Finished(const JobEnd& end) {
  ShowProgress(true, end.done, end.total);
  Outcome outcome = JobOutcome(request_.mode, end.result, end.report, request_.archive,
                               request_.second, highest_, end.stopped);
  // Rows left from an earlier job keep their texts (dimmed since the job
  // began) but do not pass for this job's members.
  const size_t dimmed = (filled_ & ~this_job_).count();
  if (dimmed > 0)
    outcome.line += " This job wrote " + std::to_string(this_job_.count()) +
                    " row(s); the " + std::to_string(dimmed) +
                    " dimmed row(s) are left from an earlier job.";
  SetStatus(outcome.line, outcome.details);
  view_.SetButton4Caption(kButton4.caption);
  view_.SetInputsEnabled(true);
  view_.FocusEdit1();
  if (on_job_finished) on_job_finished(end);
  if (close_after_job_) {
    close_after_job_ = false;
    FormClose();
    view_.CloseWindow();
  }
}

void JobForm::ShowProgress(bool finished, uint64_t done, uint64_t total) {
  Progress p = JobProgress(request_.mode, done, total, shown_progress_);
  if (finished && done == 0) p.thousandths = 0;  // nothing done: an empty bar
  shown_progress_ = p.thousandths;
  view_.SetProgress(p.thousandths, p.text);
}

void JobForm::SetStatus(const std::string& line, const std::string& details) {
  // Each line made safe on its own: a name cannot split one or forge another.
  details_.clear();
  size_t begin = 0;
  while (begin < details.size()) {
    size_t end = details.find('\n', begin);
    if (end == std::string::npos) end = details.size();
    details_ += ShownText(std::string_view(details).substr(begin, end - begin), rules_) + "\n";
    begin = end + 1;
  }
  view_.SetStatus(ShownText(line, rules_), !details_.empty());
}

}  // namespace kvtgui
