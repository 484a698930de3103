// The program kvt: the job dialog, hidden, and the main window, until the
// main window closes.
#include <QApplication>
#include <QIcon>

#include "createkvtgui.h"
#include "dialogs.h"
#include "kvtgui1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  application.setWindowIcon(QIcon(QStringLiteral(":/kvt.xpm")));
  QtDialogs dialogs;

  // The job dialog's FormCreate sets ExeDir, which the main window's
  // commands read; the dialog is the main window's child once both exist.
  TCreateKVTForm job_form(dialogs);
  CreateKVTForm = &job_form;
  TMainForm main_form(dialogs, job_form);
  MainForm = &main_form;
  job_form.setParent(&main_form, job_form.windowFlags());

  main_form.show();
  const int status = application.exec();
  CreateKVTForm = nullptr;
  MainForm = nullptr;
  return status;
}
