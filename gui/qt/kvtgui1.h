// The main window's Qt face: a menu bar and a tool bar whose commands go to
// the windows' logic (kvtgui::MainForm).
#ifndef KVT_GUI_QT_KVTGUI1_H_
#define KVT_GUI_QT_KVTGUI1_H_

#include <QMainWindow>
#include <memory>

#include "main_form.h"
#include "ports.h"
#include "qt_ports.h"

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QToolButton;
class TCreateKVTForm;

class TMainForm : public QMainWindow, public kvtgui::MainView {
  Q_OBJECT

 public:
  explicit TMainForm(kvtgui::Dialogs& dialogs, QWidget* parent = nullptr);
  // The job dialog, created after this window, whose jobs its commands start.
  void Attach(TCreateKVTForm& job);
  ~TMainForm() override;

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
  kvtgui::QtUiQueue queue_;
  std::unique_ptr<kvtgui::MainForm> form_;
  bool closing_ = false;
};

#endif  // KVT_GUI_QT_KVTGUI1_H_
