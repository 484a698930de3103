// The job dialog on Win32 ("KVTJobForm"): the inputs in a group box, the
// grid as a report list view (list_grid.h), and a strip under it with the
// status line, a Details button and the progress bar. The edits and labels
// are ANSI (their texts are the engine's); the cells, the status line, its
// tooltip and the bar's text are UTF-8, shown through the wide calls. Shown modally over the main window;
// its events go to kvtgui::JobForm, which tells it what to show.
#ifndef KVT_GUI_WIN32_JOB_WINDOW_H_
#define KVT_GUI_WIN32_JOB_WINDOW_H_

#include <windows.h>

#include <string>
#include <vector>

#include "controls.h"
#include "job_form.h"
#include "list_grid.h"
#include "job_status.h"
#include "ports.h"

namespace kvtwin {

class JobWindow : public kvtgui::JobView {
 public:
  explicit JobWindow(HINSTANCE instance);
  ~JobWindow() override;
  JobWindow(const JobWindow&) = delete;
  JobWindow& operator=(const JobWindow&) = delete;

  // Makes the window and its controls, hidden, owned by owner (which is
  // disabled while the dialog is shown); its events go to form from then
  // on. False when the window could not be made.
  bool Create(HWND owner, kvtgui::JobForm& form);
  HWND hwnd() const { return hwnd_; }

  KVTGUI_JOB_VIEW_OVERRIDES

 private:
  template <class T>
  friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  void Layout();
  void Command(int id, int code);
  static LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void PaintProgress();
  void Activated();
  void FocusOn(HWND control);
  bool IsOurs(HWND control) const;

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  kvtgui::JobForm* form_ = nullptr;
  HFONT font_ = nullptr;
  HFONT header_font_ = nullptr;
  HWND group_ = nullptr, label1_ = nullptr, edit1_ = nullptr, label2_ = nullptr, edit2_ = nullptr;
  HWND button1_ = nullptr, button2_ = nullptr, button3_ = nullptr, button4_ = nullptr,
       button5_ = nullptr;
  HWND grid_ = nullptr, status_ = nullptr, details_ = nullptr, progress_ = nullptr,
       tooltip_ = nullptr;
  WNDPROC progress_proc_ = nullptr;  // the progress bar's own procedure
  ListGrid grid_view_;
  int columns_ = 0;
  bool modal_ = false;
  bool want_maximized_ = false;
  // The control that gets the focus when the window is next activated.
  HWND saved_focus_ = nullptr;
  std::wstring status_tip_;
};

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_JOB_WINDOW_H_
