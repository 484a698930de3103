// The job dialog's Qt face: the widgets of the job dialog, drawn as the
// windows' logic (kvtgui::JobForm) tells them, and its events forwarded there.
#ifndef KVT_GUI_QT_CREATEKVTGUI_H_
#define KVT_GUI_QT_CREATEKVTGUI_H_

#include <QBrush>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

#include "elided_label.h"
#include "job_form.h"
#include "ports.h"
#include "qt_ports.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TCreateKVTForm : public QDialog, public kvtgui::JobView {
  Q_OBJECT

 public:
  explicit TCreateKVTForm(kvtgui::Dialogs& dialogs, QWidget* parent = nullptr);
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
  // member r in the table's row r - 1. It has no row header: rows are
  // resized by dragging their lower edges in the grid (RowResizer).
  QTableWidget* StringGrid1;
  QPushButton* Button5;
  // Under the grid: how the last job ended (cut to fit, whole in its
  // tooltip), its whole outcome, and how far the running one is.
  ElidedLabel* StatusLabel;
  QPushButton* DetailsButton;
  QProgressBar* ProgressBar1;

  kvtgui::JobForm& Form() { return *form_; }
  bool Busy() const { return form_->Busy(); }

  // kvtgui::JobView
  KVTGUI_JOB_VIEW_OVERRIDES

  // The window's close control (and any other way Qt closes a dialog) goes
  // through the form, which may ask to stop a running job.
  void done(int result) override;

 signals:
  void JobStarted();
  void JobFinished(int result);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Escape goes to the form: it stops a running job and keeps the window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Layout();
  // Dimmed rows' texts in the disabled text colour.
  QBrush RowBrush(int row) const;

  kvtgui::QtUiQueue queue_;
  std::unique_ptr<kvtgui::JobForm> form_;
  bool closing_ = false;
};

#endif  // KVT_GUI_QT_CREATEKVTGUI_H_
