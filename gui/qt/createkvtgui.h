// The job dialog's Qt face: the widgets of the job dialog, drawn as the
// windows' logic (kvtgui::JobForm) tells them, and its events forwarded there.
#ifndef KVT_GUI_QT_CREATEKVTGUI_H_
#define KVT_GUI_QT_CREATEKVTGUI_H_

#include <QDialog>
#include <QPointer>
#include <QString>
#include <bitset>
#include <cstdint>
#include <memory>

#include "job_form.h"
#include "ports.h"
#include "qt_ports.h"

class Dialogs;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TCreateKVTForm : public QDialog, public kvtgui::JobView {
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
  // The grid's fixed header row is its horizontal header; grid row r holds
  // member r in the table's row r - 1.
  QTableWidget* StringGrid1;
  QPushButton* Button5;
  // Under the grid: how the last job ended, its whole outcome, and how far
  // the running one is.
  QLabel* StatusLabel;
  QPushButton* DetailsButton;
  QProgressBar* ProgressBar1;

  kvtgui::JobForm& Form() { return *form_; }
  bool Busy() const { return form_->Busy(); }

  // kvtgui::JobView
  KVTGUI_JOB_VIEW_OVERRIDES

  // Closing goes through the form, which may ask to stop a running job.
  void done(int result) override;

 signals:
  void JobStarted();
  void JobFinished(int result);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Layout();

  kvtgui::QtUiQueue queue_;
  kvtgui::QtDialogPort dialogs_;
  std::unique_ptr<kvtgui::JobForm> form_;
  std::bitset<kvtgui::kRows> dimmed_;
  QPointer<QWidget> focus_before_job_;
  bool closing_ = false;
};

extern TCreateKVTForm* CreateKVTForm;

#endif  // KVT_GUI_QT_CREATEKVTGUI_H_
