// The main window's logic, whichever face shows it: its place and caption,
// and what New, Open, Extract, About and Exit do.
#ifndef KVT_GUI_FORM_MAIN_FORM_H_
#define KVT_GUI_FORM_MAIN_FORM_H_

#include "form_rules.h"
#include "job_form.h"
#include "ports.h"

namespace kvtgui {

class MainForm {
 public:
  MainForm(MainView& view, Dialogs& dialogs, const FormRules& rules = NativeFormRules())
      : view_(view), dialogs_(dialogs), rules_(rules) {}

  // The job dialog, created after the main window; the commands need it.
  void Attach(JobForm& job) { job_ = &job; }

  void FormCreate();
  void New1Click();
  void Open1Click();
  void Extract1Click();
  void About1Click();
  void Exit1Click();
  // The window is asked to close: not while the job dialog is shown.
  bool CloseRequested() const;

 private:
  // ExeDir with one separator at its end, then name.
  std::string BesideProgram(const std::string& name) const;

  MainView& view_;
  JobForm* job_ = nullptr;
  Dialogs& dialogs_;
  const FormRules& rules_;
};

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_MAIN_FORM_H_
