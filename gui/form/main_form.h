// The main window's logic, whichever face shows it: its place and caption,
// and what New, Open, Extract, About and Exit do.
#ifndef KVT_GUI_FORM_MAIN_FORM_H_
#define KVT_GUI_FORM_MAIN_FORM_H_

#include <optional>
#include <string>
#include <vector>

#include "form_rules.h"
#include "job_form.h"
#include "ports.h"

namespace kvtgui {

// The archive named on the command line (args without the program's name):
// the first argument that is no option, or the one after "--".
std::optional<std::string> ArchiveArgument(const std::vector<std::string>& args);

// What a drop on the main window opens: the item dropped when it is one
// file. Several items are refused, since the dialog shows one archive and
// picking one of them would leave the others unsaid; so is a directory, and
// an item that is no local file, which the face passes as "".
std::optional<std::string> DroppedArchive(const std::vector<std::string>& items);

class MainForm {
 public:
  MainForm(MainView& view, Dialogs& dialogs, UiQueue& queue,
           const FormRules& rules = NativeFormRules())
      : view_(view), dialogs_(dialogs), queue_(queue), rules_(rules) {}

  // The job dialog, created after the main window; the commands need it.
  void Attach(JobForm& job) { job_ = &job; }

  void FormCreate();
  void New1Click();
  void Open1Click();
  // Open for the archive at path, listed as soon as the dialog shows (as if
  // Start were clicked): for the command line and a drop. A relative path is
  // made whole against the current directory, so that Edit1 shows where the
  // archive lies. Nothing happens while the job dialog is shown.
  void OpenArchive(const std::string& path);
  // OpenArchive, posted to the queue: it runs once the event loop does, so
  // the main window is up first, and whoever asked (the program's start, a
  // drop) is not held while the modal job dialog is shown. Both faces open
  // archives from outside the menus through these two alone.
  // The command line's archive (ArchiveArgument), if it names one.
  void OpenArchiveArgument(const std::vector<std::string>& args);
  // A drop of items (DroppedArchive): false when it names no archive, and
  // the face refuses the drop.
  bool Drop(const std::vector<std::string>& items);
  void Extract1Click();
  void About1Click();
  void Exit1Click();
  // The window is asked to close: not while the job dialog is shown.
  bool CloseRequested() const;

 private:
  // The job dialog's start folder (ExeDir, or the user's own folder when
  // ExeDir cannot be written) with one separator at its end, then name.
  std::string InStartFolder(const std::string& name) const;
  // The job dialog set up for Open, with the archive in Edit1.
  void PrepareOpen(const std::string& archive);
  void OpenArchiveLater(const std::string& path);

  MainView& view_;
  JobForm* job_ = nullptr;
  Dialogs& dialogs_;
  UiQueue& queue_;
  const FormRules& rules_;
};

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_MAIN_FORM_H_
