/*
 * Holds the main window's logic behind the face's ports: it places and titles the main view, and
 * each menu command fills the attached job dialog through Prepare before showing it modally.
 * Archives named from outside the menus, on the command line or by a drop, are picked by
 * ArchiveArgument or DroppedArchive. They are then posted to the UI queue, so OpenArchive later
 * makes the path absolute and has the listing start once the dialog shows. Until Attach is called,
 * New, Open, Extract and OpenArchive return at once, and CloseRequested allows closing.
 */
#include "main_form.h"

#include "gui_paths.h"
#include "path_rules.h"
#include "platform/file_system.h"

namespace kvtgui {

std::optional<std::string> ArchiveArgument(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    // After "--" only the next argument counts, even if it starts with '-': {"-v", "--", "-x.kvt"}
    // gives "-x.kvt", while {"--"} or {"--", ""} gives nothing.
    if (args[i] == "--") {
      if (i + 1 < args.size() && !args[i + 1].empty()) return args[i + 1];
      return std::nullopt;
    }
    // Empty arguments and options are passed over, so {"-v", "", "a.kvt"} gives "a.kvt".
    if (!args[i].empty() && args[i][0] != '-') return args[i];
  }
  return std::nullopt;
}

std::optional<std::string> DroppedArchive(const std::vector<std::string>& items) {
  // Refused unless there is exactly one item, it is not empty, and the file system reports it as
  // existing.
  if (items.size() != 1 || items[0].empty() || !kvt::platform::FileSystem::System().FileExists(items[0]))
    return std::nullopt;
  return items[0];
}

void MainForm::FormCreate() {
  view_.Place(1, 1);
  view_.SetCaption(Caption());
}

std::string MainForm::InStartFolder(const std::string& name) const {
  // With start folder "/home/u" and name "tmp", this gives "/home/u/tmp".
  return kvt::AddTrailingSeparator(job_->StartFolder(), *rules_.paths) + name;
}

void MainForm::New1Click() {
  if (!job_) return;
  job_->Prepare(kModeCreate, InStartFolder("project1.kvt"), InStartFolder(rules_.paths->all_files),
               "Create a new KVT archive ", "File specifications for KVT creation ");
  job_->view().ShowModal();
}

void MainForm::PrepareOpen(const std::string& archive) {
  job_->Prepare(kModeList, archive, std::nullopt, "Open (and list contents of) KVT    ",
               std::nullopt);
}

void MainForm::Open1Click() {
  if (!job_) return;
  PrepareOpen("");
  job_->view().ShowModal();
}

void MainForm::OpenArchive(const std::string& path) {
  // Skipped while the job dialog is shown or a job is busy, so a queued drop or argument cannot
  // replace the archive of a running job.
  if (!job_ || path.empty() || job_->view().IsShown() || job_->Busy()) return;
  // The relative path is resolved against the current directory as it is when the queued call
  // runs, not when it was posted.
  PrepareOpen(AbsolutePath(path, kvt::platform::FileSystem::System().CurrentDirectory(), *rules_.paths));
  // Set before ShowModal, since ShowModal does not return until the dialog has closed.
  job_->StartWhenShown();
  job_->view().ShowModal();
}

void MainForm::OpenArchiveLater(const std::string& path) {
  // The path is captured by value and the form by pointer, so the form must outlive every posted
  // call.
  queue_.Post([this, path] { OpenArchive(path); });
}

void MainForm::OpenArchiveArgument(const std::vector<std::string>& args) {
  if (std::optional<std::string> archive = ArchiveArgument(args)) OpenArchiveLater(*archive);
}

bool MainForm::Drop(const std::vector<std::string>& items) {
  const std::optional<std::string> archive = DroppedArchive(items);
  if (!archive) return false;
  OpenArchiveLater(*archive);
  return true;
}

void MainForm::Extract1Click() {
  if (!job_) return;
  job_->Prepare(kModeExtract, "", InStartFolder("tmp"), "Extract files from KVT    ",
               "Destination directory ");
  job_->view().ShowModal();
}

void MainForm::About1Click() {
  dialogs_.Message({ApplicationTitle(), AboutText(), Icon::kNone, {Answer::kOk}});
}

void MainForm::Exit1Click() {
  // Exit closes the window only when CloseRequested allows it.
  if (CloseRequested()) view_.CloseWindow();
}

bool MainForm::CloseRequested() const { return !job_ || !job_->view().IsShown(); }

}  // namespace kvtgui
