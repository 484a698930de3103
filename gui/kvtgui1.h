// The main window: a menu bar and a tool bar whose commands set up the job
// dialog and show it.
#ifndef KVT_GUI_KVTGUI1_H_
#define KVT_GUI_KVTGUI1_H_

#include <QMainWindow>
#include <QString>
#include <optional>

class Dialogs;
class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QToolButton;
class TOpenDialog;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(Dialogs& dialogs, QWidget* parent = nullptr);

  TOpenDialog* OpenDialog1;
  QMenuBar* MainMenu1;
  QMenu* Feile1;
  QAction* New1;
  QAction* Open1;
  QAction* N3;
  QAction* Extract1;
  QAction* N2;
  QAction* Exit1;
  QMenu* N1;
  QAction* About1;
  QFrame* ToolBar1;
  QToolButton* NewButton;
  QToolButton* OpenButton;
  QToolButton* ExtractButton;
  QToolButton* ExitButton;

  void FormCreate();
  void New1Click();
  void Open1Click();
  void Extract1Click();
  void About1Click();
  void Exit1Click();

 protected:
  // The window does not close while the job dialog is shown.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Sets up the job dialog for a command and shows it modally; Edit2 keeps
  // its text when second is empty, and its row is hidden without a heading.
  void ShowJobDialog(int mode, const QString& archive, const std::optional<QString>& second,
                     const QString& heading, const QString& second_heading);

  Dialogs& dialogs_;
};

extern TMainForm* MainForm;

#endif  // KVT_GUI_KVTGUI1_H_
