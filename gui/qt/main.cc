// The program kvt: the job dialog, hidden, and the main window, until the
// main window closes. An archive named on the command line is opened and
// listed once the main window shows.
#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

#include "createkvtgui.h"
#include "dialogs.h"
#include "kvtgui1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  application.setWindowIcon(QIcon(QStringLiteral(":/kvt.xpm")));
  kvtgui::QtDialogs dialogs;

  TMainForm main_form(dialogs);
  // Created hidden after the main window; its FormCreate sets ExeDir, which
  // the main window's commands read.
  TCreateKVTForm job_form(dialogs, &main_form);
  main_form.Attach(job_form);

  main_form.show();
  // QApplication has taken its own options out of argv.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  main_form.Form().OpenArchiveArgument(args);
  return application.exec();
}
