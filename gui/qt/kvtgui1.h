// The main window's Qt face: a menu bar and a tool bar whose commands go to
// the windows' logic (kvtgui::MainForm).
#ifndef KVT_GUI_QT_KVTGUI1_H_
#define KVT_GUI_QT_KVTGUI1_H_

#include <QMainWindow>
#include <QString>
#include <memory>

#include "main_form.h"
#include "ports.h"
#include "qt_ports.h"

class Dialogs;
class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QToolButton;
class TCreateKVTForm;
class TOpenDialog;

class TMainForm : public QMainWindow, public kvtgui::MainView {
  Q_OBJECT

 public:
  explicit TMainForm(Dialogs& dialogs, QWidget* parent = nullptr);
  // The job dialog, created after this window, whose jobs its commands start.
  void Attach(TCreateKVTForm& job);
  ~TMainForm() override;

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

  kvtgui::MainForm& Form() { return *form_; }
  // Opens the archive (kvtgui::MainForm::OpenArchive) once the event loop
  // runs: the window is up first, and whoever asked (main, a drop) is not
  // held while the modal job dialog is shown.
  void OpenArchiveLater(const std::string& path);

  // kvtgui::MainView
  void SetCaption(const std::string& caption) override;
  void Place(int left, int top) override;
  void CloseWindow() override;

 protected:
  // The window does not close while the job dialog is shown.
  void closeEvent(QCloseEvent* event) override;
  // A drop of one local file opens it as an archive.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  kvtgui::QtDialogPort dialogs_;
  std::unique_ptr<kvtgui::MainForm> form_;
  bool closing_ = false;
};

extern TMainForm* MainForm;

#endif  // KVT_GUI_QT_KVTGUI1_H_
