// The job dialog: creates, lists or extracts one archive at a time and shows
// the engine's reports as rows of a grid.
#ifndef KVT_GUI_CREATEKVTGUI_H_
#define KVT_GUI_CREATEKVTGUI_H_

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "create.h"
#include "extract.h"
#include "index_reader.h"
#include "kvt_abi.h"

class Dialogs;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// The engine operations that the dialog's jobs call: the engine's own,
// unless a test puts a stand-in there.
struct JobEngine {
  std::function<int32_t(const char*, const kvt::ListFn&, kvt::Report*)> list = kvt::ListArchive;
  std::function<int32_t(const char*, const char*, const kvt::ProgressFn&, kvt::Report*)> extract =
      kvt::ExtractArchive;
  std::function<int32_t(const char*, const char*, const kvt::ProgressFn&, kvt::Report*)> create =
      kvt::CreateArchive;
};

class TCreateKVTForm : public QDialog {
  Q_OBJECT

 public:
  explicit TCreateKVTForm(Dialogs& dialogs, QWidget* parent = nullptr);
  ~TCreateKVTForm() override;

  QGroupBox* GroupBox1;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QTableWidget* StringGrid1;
  QPushButton* Button5;
  // Under the grid: how the last job ended, and how far the running one is.
  QLabel* StatusLabel;
  QProgressBar* ProgressBar1;

  // 1 create, 2 open and list, 3 extract; set by the main window's commands.
  int Mode = 0;

  // Called on the job's own thread, one job at a time.
  JobEngine Engine;

  // True while a job runs; the inputs are disabled meanwhile.
  bool Busy() const { return job_ != nullptr; }

  void FormCreate();
  void FormResize();
  void FormActivate();
  void FormShow();
  void FormClose();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();

  // The engine's reports, handled on the GUI thread; both return 0.
  int32_t ListToGrid(const TArchiveHeader* Header, const TListItem* Item);
  int32_t ProgressToGrid(const char* Path, const TArchiveHeader* Header, int32_t Index,
                         int32_t Size, int32_t Written);

  // Closes the dialog unless a job runs; FormClose runs however it closes
  // (Close, the window's close control, Escape all end here).
  void done(int result) override;

 signals:
  void JobStarted();
  void JobFinished(int result);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Job;

  void StartJob();
  void FinishJob();
  void SetInputsEnabled(bool enabled);
  void ShowProgress(bool finished);
  void ClearGrid();
  void SetCell(int row, int column, const QString& text);

  Dialogs& dialogs_;
  std::shared_ptr<Job> job_;
  std::thread worker_;
  QTimer* progress_timer_;
  QPointer<QWidget> focus_before_job_;
};

// The directory of the running program, without a trailing separator
// unless it is a root. Set by the job dialog's FormCreate.
extern QString ExeDir;
extern TCreateKVTForm* CreateKVTForm;

#endif  // KVT_GUI_CREATEKVTGUI_H_
