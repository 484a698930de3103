#include "main_form.h"

#include "path_rules.h"

namespace kvtgui {

void MainForm::FormCreate() {
  view_.Place(1, 1);
  view_.SetCaption(Caption());
}

std::string MainForm::BesideProgram(const std::string& name) const {
  return kvt::AddTrailingSeparator(job_->ExeDir, *rules_.paths) + name;
}

void MainForm::New1Click() {
  if (!job_) return;
  job_->Prepare(kModeCreate, BesideProgram("project1.kvt"), BesideProgram(rules_.paths->all_files),
               "Create a new KVT archive ", "File specifications for KVT creation ");
  job_->view().ShowModal();
}

void MainForm::Open1Click() {
  if (!job_) return;
  job_->Prepare(kModeList, "", std::nullopt, "Open (and list contents of) KVT    ", std::nullopt);
  job_->view().ShowModal();
}

void MainForm::Extract1Click() {
  if (!job_) return;
  job_->Prepare(kModeExtract, "", BesideProgram("tmp"), "Extract files from KVT    ",
               "Destination directory ");
  job_->view().ShowModal();
}

void MainForm::About1Click() {
  dialogs_.Message({ApplicationTitle(), AboutText(), Icon::kNone, {Answer::kOk}});
}

void MainForm::Exit1Click() {
  if (CloseRequested()) view_.CloseWindow();
}

bool MainForm::CloseRequested() const { return !job_ || !job_->view().IsShown(); }

}  // namespace kvtgui
