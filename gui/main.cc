// The program kvt: the main window and, hidden, the job dialog, until the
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

  TMainForm main_form(dialogs);
  MainForm = &main_form;
  TCreateKVTForm job_form(dialogs, &main_form);
  CreateKVTForm = &job_form;

  main_form.show();
  const int status = application.exec();
  CreateKVTForm = nullptr;
  MainForm = nullptr;
  return status;
}
