/*
 * Builds and runs the dialog that creates, lists or extracts one archive in the background and
 * fills a grid from the engine's reports. The buttons lead to StartJob, which copies the mode and
 * both edits into a shared Job, disables the inputs and starts a worker thread that calls the
 * matching JobEngine operation. The worker adds to the Job's atomic counters directly and posts a
 * copy of each report to the GUI thread, where ListToGrid or ProgressToGrid write cells, while a
 * 50 ms timer redraws the bar from the counters. The last post runs FinishJob, which joins the
 * thread, shows the outcome and empties job_, so Busy turns false only then.
 */
#include "createkvtgui.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "dialogs.h"
#include "gui_paths.h"
#include "job_status.h"
#include "kvtgui1.h"
#include "records.h"

QString ExeDir;
TCreateKVTForm* CreateKVTForm = nullptr;

namespace {

constexpr int kColumns = 6;
// Row 0 holds the column titles, so only member numbers 1 to 499 get a row; both report handlers
// drop any other number.
constexpr int kRows = 500;
constexpr const char* kHeaders[kColumns] = {"File name", "Destination",  "Size (bytes)",
                                            "ID #",      "Start offset", "End offset"};
constexpr int kColumnWidths[kColumns] = {250, 200, 100, 80, 135, 135};
// The progress bar counts in thousandths, whatever the sizes.
constexpr int kProgressSteps = 1000;
constexpr int kProgressBarWidth = 200;

// Every button is 25 pixels high; only its place and width vary.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption, int left, int top,
                       int width) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(left, top, width, 25);
  // Enter in an edit starts nothing: no button is the default.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int left, int top) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(left, top, 353, 23);
  return edit;
}

QLabel* NewLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(left, top, 353, 16);
  return label;
}

}  // namespace

// One running job: what it was given, and what the worker thread reports.
struct TCreateKVTForm::Job {
  // Copied from Mode when the job starts; the worker and FinishJob read this copy, not Mode.
  int mode = 0;
  std::string archive;
  std::string second;  // the filespec or the destination directory
  // Written on the worker thread; FinishJob reads it only after join, which makes the write
  // visible.
  int32_t result = 0;
  kvt::Report report;
  // Bytes (members, when listing) done and announced so far.
  std::atomic<uint64_t> done{0};
  // When listing, set once from the header's FileCount; otherwise the sum of the sizes in the
  // member announcements.
  std::atomic<uint64_t> total{0};
};

TCreateKVTForm::TCreateKVTForm(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), progress_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("CreateKVTForm"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setBackgroundRole(QPalette::Window);
  resize(632, 566);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 617, 113);
  Label1 = NewLabel(GroupBox1, "Label1", 16, 8);
  Edit1 = NewEdit(GroupBox1, "Edit1", 16, 24);
  Button1 = NewButton(GroupBox1, "Button1", QStringLiteral("Browse ..."), 376, 24, 73);
  Button3 = NewButton(GroupBox1, "Button3", QStringLiteral("&Start"), 456, 24, 75);
  Button5 = NewButton(GroupBox1, "Button5", QStringLiteral("Clear"), 536, 24, 75);
  Label2 = NewLabel(GroupBox1, "Label2", 16, 56);
  Edit2 = NewEdit(GroupBox1, "Edit2", 16, 72);
  Button2 = NewButton(GroupBox1, "Button2", QStringLiteral("Browse ..."), 376, 72, 73);
  Button4 = NewButton(GroupBox1, "Button4", QStringLiteral("&Close"), 536, 72, 75);

  // The built-in headers are hidden; row 0 of the grid serves as the header row, filled in
  // FormCreate.
  StringGrid1 = new QTableWidget(kRows, kColumns, this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setGeometry(8, 128, width() - 20, height() - 150);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setWordWrap(false);

  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, kProgressSteps);
  ProgressBar1->reset();

  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button4);
  setTabOrder(Button4, Button5);
  setTabOrder(Button5, StringGrid1);

  connect(Button1, &QPushButton::clicked, this, &TCreateKVTForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TCreateKVTForm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TCreateKVTForm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TCreateKVTForm::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TCreateKVTForm::Button5Click);
  // 50 ms between redraws; each redraw only reads the two atomics.
  progress_timer_->setInterval(50);
  connect(progress_timer_, &QTimer::timeout, this, [this] { ShowProgress(false); });

  // Runs last, once every widget it touches exists.
  FormCreate();
}

// If a job is still running, destruction waits here until the engine call returns.
TCreateKVTForm::~TCreateKVTForm() {
  if (worker_.joinable()) worker_.join();
}

void TCreateKVTForm::FormCreate() {
  setWindowTitle(QString::fromLatin1(KVTTitle()) + QLatin1Char(' ') +
                 QString::fromLatin1(KVTVersion()) + QLatin1Char(' ') +
                 QString::fromLatin1(KVTAuthor()));
  move(1, 1);
  setWindowState(Qt::WindowMaximized);
  // Sets the global ExeDir as a side effect of building the dialog.
  ExeDir = kvtgui::FromEngine(
      kvtgui::DirectoryOf(kvtgui::ToEngine(QCoreApplication::applicationFilePath())));
  resize(750, 550);
  // Qt drops the maximized state on a resize: set it again, so the dialog
  // keeps both its normal size and its state.
  setWindowState(Qt::WindowMaximized);
  StringGrid1->resize(width() - 20, StringGrid1->height());
  // The title cells are only enabled, not selectable, unlike the cells SetCell makes; ClearGrid
  // starts at row 1, so they survive a clear.
  for (int column = 0; column < kColumns; ++column) {
    auto* item = new QTableWidgetItem(QString::fromLatin1(kHeaders[column]));
    item->setFlags(Qt::ItemIsEnabled);
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    item->setBackground(palette().button());
    StringGrid1->setItem(0, column, item);
    StringGrid1->setColumnWidth(column, kColumnWidths[column]);
  }
  FormResize();
}

// At 750 by 550 the grid is 730 by 400 at y 128; the strip sits at y 530, with the bar from x 538
// to 738 and the label 522 wide from x 8.
void TCreateKVTForm::FormResize() {
  StringGrid1->resize(width() - 20, height() - 150);
  // The strip under the grid: the status on the left, the bar on the right.
  const int top = height() - 20;
  const int right = 8 + StringGrid1->width();
  ProgressBar1->setGeometry(right - kProgressBarWidth, top, kProgressBarWidth, 18);
  // Clamped at 0, so a very narrow window never gives the label a negative width.
  StatusLabel->setGeometry(8, top, std::max(0, right - kProgressBarWidth - 8 - 8), 18);
}

// Nothing to do on Linux: the window manager keeps the state the command set.
void TCreateKVTForm::FormActivate() {}
void TCreateKVTForm::FormShow() {}

// Only the grid, the status and the bar are reset; the edits keep their texts.
void TCreateKVTForm::FormClose() {
  ClearGrid();
  StatusLabel->clear();
  StatusLabel->setToolTip(QString());
  ProgressBar1->reset();
}

// Does nothing while busy, without a main window, or when the file dialog is cancelled. In list
// mode, picking a file starts the listing at once; the other modes wait for Start.
void TCreateKVTForm::Button1Click() {
  if (Busy() || !MainForm || !MainForm->OpenDialog1->Execute(this)) return;
  Edit1->setText(MainForm->OpenDialog1->FileName);
  if (Mode == kvtgui::kModeList) StartJob();
}

void TCreateKVTForm::Button2Click() {
  if (Busy()) return;
  std::optional<QString> dir =
      dialogs_.SelectDirectory(this, QStringLiteral("Output directory"), QStringLiteral("."));
  if (!dir) return;
  // When creating, Edit2 gets a filespec (the directory, a separator and the all-files mask); for
  // the other modes it gets the bare directory.
  if (Mode == kvtgui::kModeCreate)
    Edit2->setText(kvtgui::FromEngine(kvt::AddTrailingSeparator(kvtgui::ToEngine(*dir))) +
                   QString::fromLatin1(kvt::NativeRules().all_files));
  else
    Edit2->setText(*dir);
}

void TCreateKVTForm::Button3Click() {
  if (Busy()) return;
  if (Mode == kvtgui::kModeCreate) {
    const QString archive = Edit1->text();
    const QFileInfo existing(archive);
    // Only an existing file that is not a directory is asked about. Any answer but Yes, including
    // Cancel or closing the box, stops here and says so in the status line.
    if (!archive.isEmpty() && existing.exists() && !existing.isDir()) {
      MessageRequest question{
          ApplicationTitle(),
          QStringLiteral("Overwrite existing file ") + archive + QLatin1Char('?'),
          QMessageBox::Question,
          {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}};
      if (dialogs_.Message(this, question) != QMessageBox::Yes) {
        StatusLabel->setText(QStringLiteral("Nothing archived: ") + archive +
                             QStringLiteral(" is left as it was."));
        StatusLabel->setToolTip(StatusLabel->text());
        return;
      }
      QFile::remove(archive);  // creation replaces it anyway
    }
  }
  StartJob();
}

void TCreateKVTForm::Button4Click() { close(); }

void TCreateKVTForm::Button5Click() {
  if (Busy()) return;
  FormClose();
}

// The member's number is its row. The header is not used, and the result is always 0.
int32_t TCreateKVTForm::ListToGrid(const TArchiveHeader* /*Header*/, const TListItem* Item) {
  if (!Item || Item->FileNumber < 1 || Item->FileNumber >= static_cast<uint32_t>(kRows)) return 0;
  const int row = static_cast<int>(Item->FileNumber);
  SetCell(row, 0, kvtgui::FromEngine(kvt::FieldText(Item->FileName)));
  SetCell(row, 1, kvtgui::FromEngine(kvt::FieldText(Item->Destination)));
  SetCell(row, 2, QString::number(Item->FileSize));
  SetCell(row, 3, QString::number(Item->FileNumber));
  SetCell(row, 4, QString::number(Item->StartOffset));
  SetCell(row, 5, QString::number(Item->EndOffset));
  return 0;
}

int32_t TCreateKVTForm::ProgressToGrid(const char* Path, const TArchiveHeader* /*Header*/,
                                       int32_t Index, int32_t Size, int32_t Written) {
  // Only the per-member announcement fills a row, and only four of the six columns; the offset
  // columns stay as they were.
  if (Written != KVT_PROGRESS_MEMBER || Index < 1 || Index >= kRows) return 0;
  const std::string path = Path ? Path : "";
  SetCell(Index, 0, kvtgui::FromEngine(kvtgui::FileNameOf(path)));
  // Reads Edit2 now rather than the job's copy; the edit is disabled for the whole job, so the two
  // hold the same text.
  SetCell(Index, 1,
          kvtgui::FromEngine(kvtgui::MemberDestination(kvtgui::ToEngine(Edit2->text()), path)));
  SetCell(Index, 2, QString::number(Size));
  SetCell(Index, 3, QString::number(Index));
  return 0;
}

// While a job runs, every way of closing ends here and is ignored, so the dialog stays open until
// FinishJob.
void TCreateKVTForm::done(int result) {
  if (Busy()) return;
  FormClose();
  QDialog::done(result);
}

void TCreateKVTForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

void TCreateKVTForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
  Edit1->setFocus();
}

void TCreateKVTForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // FormActivate runs only when the dialog gains activation, not when it loses it.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TCreateKVTForm::StartJob() {
  // Checked again here because Button1Click calls StartJob directly.
  if (Busy()) return;
  auto job = std::make_shared<Job>();
  job->mode = Mode;
  // The texts go to the engine whole, however long.
  job->archive = kvtgui::ToEngine(Edit1->text());
  job->second = kvtgui::ToEngine(Edit2->text());
  // Set before the thread starts, so Busy is already true when any report arrives.
  job_ = job;
  // Held in a QPointer, so a widget deleted during the job reads back as null.
  focus_before_job_ = focusWidget();
  SetInputsEnabled(false);
  StatusLabel->setText(Mode == kvtgui::kModeCreate ? QStringLiteral("Archiving ...")
                       : Mode == kvtgui::kModeList ? QStringLiteral("Listing ...")
                                                   : QStringLiteral("Extracting ..."));
  StatusLabel->setToolTip(QString());
  ProgressBar1->setValue(0);
  ProgressBar1->setFormat(QString());
  progress_timer_->start();
  emit JobStarted();

  // The engine runs on its own thread; whatever it reports is copied and
  // handed to the GUI thread, which alone touches the widgets.
  worker_ = std::thread([this, job, engine = Engine] {
    // Queued: fn runs later on the thread that owns this dialog, and posts from this one thread
    // arrive in the order they were sent.
    auto post = [this](auto fn) {
      QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    };
    if (job->mode == kvtgui::kModeList) {
      job->result = engine.list(
          job->archive.c_str(),
          [&](const TArchiveHeader* header, const TListItem* item) -> int32_t {
            TArchiveHeader h = *header;
            // A call with no item carries only the header; its FileCount becomes the total,
            // counted in members.
            if (!item) {
              job->total = h.FileCount;
              return 0;
            }
            ++job->done;
            TListItem copy = *item;
            // Captures the copies by value, because the engine's header and item may be gone
            // before the GUI thread runs this.
            post([this, h, copy] { ListToGrid(&h, &copy); });
            return 0;
          },
          &job->report);
    } else {
      kvt::ProgressFn progress = [&](const char* path, const TArchiveHeader* header, int32_t index,
                                     int32_t size, int32_t written) -> int32_t {
        // Nonnegative values are byte counts and only add to done. Any other value is an
        // announcement posted to ProgressToGrid, and a member announcement with a positive size
        // also adds to total.
        if (written >= 0) {
          job->done += static_cast<uint64_t>(written);
          return 0;
        }
        if (written == KVT_PROGRESS_MEMBER && size > 0) job->total += static_cast<uint64_t>(size);
        TArchiveHeader h = header ? *header : TArchiveHeader{};
        std::string p = path ? path : "";
        post([this, h, p, index, size, written] {
          ProgressToGrid(p.c_str(), &h, index, size, written);
        });
        return 0;
      };
      // Create and extract take the same arguments, so one call serves both.
      const auto& run = job->mode == kvtgui::kModeCreate ? engine.create : engine.extract;
      job->result = run(job->archive.c_str(), job->second.c_str(), progress, &job->report);
    }
    // Posted last, so every row the job reported is in the grid before FinishJob runs.
    post([this] { FinishJob(); });
  });
}

void TCreateKVTForm::FinishJob() {
  // The worker's last act was posting this call, so the join returns almost at once.
  if (worker_.joinable()) worker_.join();
  progress_timer_->stop();
  // Drawn before job_ is emptied, because ShowProgress does nothing without a job.
  ShowProgress(true);
  // Moving the pointer out empties job_, which is what makes Busy false again.
  const std::shared_ptr<Job> job = std::move(job_);
  const QString outcome =
      kvtgui::JobOutcome(job->mode, job->result, job->report, job->archive, job->second);
  StatusLabel->setText(outcome);
  StatusLabel->setToolTip(outcome);
  SetInputsEnabled(true);
  // Disabling the inputs moved the focus away; it goes back where it was.
  if (focus_before_job_ && focus_before_job_->isEnabled()) focus_before_job_->setFocus();
  emit JobFinished(job->result);
}

void TCreateKVTForm::SetInputsEnabled(bool enabled) {
  // The grid is left enabled, so it stays scrollable while a job runs.
  for (QWidget* input :
       {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Button1),
        static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button3),
        static_cast<QWidget*>(Button4), static_cast<QWidget*>(Button5)})
    input->setEnabled(enabled);
}

void TCreateKVTForm::ShowProgress(bool finished) {
  if (!job_) return;
  const uint64_t done = job_->done;
  const uint64_t total = job_->total;
  int value = 0;
  // Done is capped at total: 250 of 1000 gives 250 steps, and 3 of 2 gives the full 1000. With a
  // total of 0 the bar stays empty while the job runs and fills at the end only if the result is
  // nonnegative.
  if (total > 0)
    value = static_cast<int>(std::min<uint64_t>(done, total) * kProgressSteps / total);
  else if (finished && job_->result >= 0)
    value = kProgressSteps;
  ProgressBar1->setValue(value);
  const QString unit =
      job_->mode == kvtgui::kModeList ? QStringLiteral(" members") : QStringLiteral(" bytes");
  ProgressBar1->setFormat(QString::number(done) + QStringLiteral(" of ") + QString::number(total) +
                          unit);
}

void TCreateKVTForm::ClearGrid() {
  // Row 0, the title row, is skipped. The row count stays, so later reports can still fill rows 1
  // to 499.
  for (int row = 1; row < StringGrid1->rowCount(); ++row)
    for (int column = 0; column < StringGrid1->columnCount(); ++column)
      delete StringGrid1->takeItem(row, column);
}

void TCreateKVTForm::SetCell(int row, int column, const QString& text) {
  // An existing item is reused, so a second report for the same cell overwrites its text.
  if (QTableWidgetItem* item = StringGrid1->item(row, column)) {
    item->setText(text);
    return;
  }
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  StringGrid1->setItem(row, column, item);
}
