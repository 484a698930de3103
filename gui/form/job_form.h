// The job dialog's logic, whichever face shows it: the three modes, the
// Browse, Start, Close and Clear buttons, the rows of the grid, the job on
// its own thread, the status line and the progress bar. The face forwards
// its events here and draws what this tells its JobView.
#ifndef KVT_GUI_FORM_JOB_FORM_H_
#define KVT_GUI_FORM_JOB_FORM_H_

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "form_rules.h"
#include "job_runner.h"
#include "job_status.h"
#include "kvt_abi.h"
#include "ports.h"

namespace kvtgui {

// The grid: six columns, their headers and widths.
constexpr int kColumns = 6;
extern const char* const kHeaders[kColumns];
extern const int kColumnWidths[kColumns];

// The open-file dialog's filter (open_filter.h) and default extension.
extern const char* const kOpenFilter;
extern const char* const kDefaultExt;

class JobForm {
 public:
  JobForm(JobView& view, Dialogs& dialogs, UiQueue& queue,
          const FormRules& rules = NativeFormRules());

  // 1 create, 2 open and list, 3 extract; set by the main window's commands.
  int Mode = 0;
  // The directory of the running program, without a trailing separator
  // unless it is a root. Set by FormCreate.
  std::string ExeDir;
  // Set by FormCreate too: whether the user can write in ExeDir, and the
  // user's own folder, where New and Extract start when it cannot.
  bool ExeDirWritable = true;
  std::string UserDir;
  // The folder that New and Extract put in the edits: ExeDir, unless the
  // user cannot write there (an installed program) and has a folder.
  const std::string& StartFolder() const {
    return ExeDirWritable || UserDir.empty() ? ExeDir : UserDir;
  }
  // Called on the job's thread, one job at a time.
  JobEngine Engine;
  // Called on the GUI thread when a job starts and when it has ended (for
  // the faces and tests).
  std::function<void()> on_job_started;
  std::function<void(const JobEnd&)> on_job_finished;

  bool Busy() const { return runner_.Running(); }
  // Whether the row is shown dimmed: it holds texts left from an earlier job
  // that the running or last job did not write again. The faces draw from
  // this; they keep no dimming of their own.
  bool RowDimmed(int row) const;
  JobView& view() { return view_; }

  // Sets the dialog up for a command of the main window: the mode, the
  // archive, the second input (kept when there is none), the headings, and
  // whether the second row shows.
  void Prepare(int mode, const std::string& edit1, const std::optional<std::string>& edit2,
               const std::string& label1, const std::optional<std::string>& label2);
  // The next FormShow starts the job, as Start would once the dialog is up;
  // Prepare takes this back.
  void StartWhenShown() { start_when_shown_ = true; }

  // The handlers.
  void FormCreate();
  void FormShow();
  void FormActivate();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  // Close; while a job runs (its caption is then "&Stop"), stops the job
  // and keeps the window.
  void Button4Click();
  void Button5Click();
  // Opens the whole outcome of the last job (Dialogs::Details).
  void DetailsClick();
  // Escape: stops a running job and keeps the window; with no job, closes
  // the window as CloseRequested does.
  void EscapePressed();
  // Enter in Edit1 or Edit2: Start.
  void EnterPressed();
  // The window's close control. While a job runs the user is asked whether
  // to stop it and close the window, which closes when the job has stopped.
  // Otherwise the grid is cleared and the window closes.
  void CloseRequested();

  // The engine's reports, on the GUI thread; both return 0.
  int32_t ListToGrid(const TArchiveHeader* Header, const TListItem* Item);
  int32_t ProgressToGrid(const char* Path, const TArchiveHeader* Header, int32_t Index, int32_t Size,
                         int32_t Written);

 private:
  void StartJob();
  void StopJob();
  // An empty bar: no job's figures stand on it.
  void ResetProgress();
  void Finished(const JobEnd& end);
  void ShowProgress(bool finished, uint64_t done, uint64_t total);
  void FormClose();
  void SetStatus(const std::string& line, const std::string& details = {});
  void MarkRow(int row);

  JobView& view_;
  Dialogs& dialogs_;
  UiQueue& queue_;
  const FormRules& rules_;
  JobRunner runner_;
  JobRequest request_;
  std::string details_;
  int shown_progress_ = 0;
  bool close_after_job_ = false;
  bool start_when_shown_ = false;
  int32_t highest_ = 0;  // the highest member number this job reported
  // Rows that hold texts, and those the running or last job wrote.
  std::bitset<kRows> filled_;
  std::bitset<kRows> this_job_;
};

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_JOB_FORM_H_
