/*
 * Implements the Program fixture and the Qt-path file helpers. The constructor builds the main
 * window, then the job dialog, attaches the dialog to the main window and shows the main window.
 * InDialog queues a zero-delay timer before triggering the command, so the body runs inside the
 * modal loop the command opens and then closes the dialog. Cell maps row 0 to the grid's header
 * and row r to grid row r - 1; the other grid queries go through it.
 */
#include "gui_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "create.h"
#include "gui_paths.h"
#include "qt_text.h"

Program::Program() {
  main = std::make_unique<TMainForm>(dialogs);
  job = std::make_unique<TCreateKVTForm>(dialogs, main.get());
  main->Attach(*job);
  main->show();
}

// The job dialog is released before the main window, the reverse of creation, since it was built
// with main.get().
Program::~Program() {
  job.reset();
  main.reset();
}

// Closes the dialog once any job it runs has ended.
void Program::CloseWhenIdle() {
  TCreateKVTForm* dialog = job.get();
  if (!dialog->isVisible()) return;
  // Closing while a job runs would leave the modal loop waiting, so the spy waits for JobFinished
  // first.
  if (dialog->Busy()) {
    QSignalSpy finished(dialog, &TCreateKVTForm::JobFinished);
    // The modal loop cannot end while a job runs: better stop than hang.
    if (!QTest::qWaitFor([&] { return finished.count() > 0; }, 60000))
      qFatal("a job of the dialog did not end within a minute");
  }
  dialog->close();
}

bool Program::RunInDialog(const std::function<void()>& trigger, const std::function<void()>& body) {
  bool shown = false;
  TCreateKVTForm* dialog = job.get();
  // The single-shot is queued before trigger(), which blocks in the dialog's modal loop; that loop
  // then runs this lambda, so shown, body and the close all happen while the dialog is up.
  QTimer::singleShot(0, dialog, [&] {
    shown = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
    body();
    CloseWhenIdle();
  });
  trigger();
  // True only if the dialog was the active modal widget when the lambda ran and is hidden once
  // trigger returns.
  return shown && !dialog->isVisible();
}

bool Program::InDialog(QAction* command, const std::function<void()>& body) {
  return RunInDialog([command] { command->trigger(); }, body);
}

bool Program::InDialog(QAbstractButton* button, const std::function<void()>& body) {
  return RunInDialog([button] { QTest::mouseClick(button, Qt::LeftButton); }, body);
}

bool Program::ClickAndWait(QAbstractButton* button, int timeout_ms) {
  // The spy exists before the click, so a JobFinished emitted during the click itself is still
  // counted.
  QSignalSpy finished(job.get(), &TCreateKVTForm::JobFinished);
  QTest::mouseClick(button, Qt::LeftButton);
  return QTest::qWaitFor([&] { return finished.count() > 0; }, timeout_ms);
}

QString Program::Cell(int row, int column) const {
  QTableWidget* grid = job->StringGrid1;
  // Example: Cell(0, 2) is header item 2, Cell(1, 0) is grid item (0, 0).
  QTableWidgetItem* item =
      row == 0 ? grid->horizontalHeaderItem(column) : grid->item(row - 1, column);
  return item ? item->text() : QString();
}

bool Program::GridEmptyBelowHeader() const {
  QTableWidget* grid = job->StringGrid1;
  // Cell rows 1 to 499 cover grid rows 0 to 498.
  if (grid->rowCount() != 499 || grid->columnCount() != 6) return false;
  for (int row = 1; row <= grid->rowCount(); ++row)
    for (int column = 0; column < grid->columnCount(); ++column)
      if (!Cell(row, column).isEmpty()) return false;
  return true;
}

bool Program::HeaderIntact() const {
  for (int column = 0; column < kvtgui::kColumns; ++column)
    if (Cell(0, column) != QLatin1String(kvtgui::kHeaders[column])) return false;
  return true;
}

int Program::RowOf(const QString& name) const {
  for (int row = 1; row <= job->StringGrid1->rowCount(); ++row)
    if (Cell(row, 0) == name) return row;
  return -1;
}

QStringList Program::Row(int row, int columns) const {
  QStringList cells;
  for (int column = 0; column < columns; ++column) cells << Cell(row, column);
  return cells;
}

void WriteFile(const QString& path, const std::string& bytes) {
  // The parent directory is made first, so writing to a new subtree does not fail.
  kvt::test::MakeDirs(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
  kvt::test::WriteFile(QFile::encodeName(path).toStdString(), bytes);
}

QByteArray ReadFile(const QString& path) {
  return QByteArray::fromStdString(kvt::test::ReadFileIfAny(QFile::encodeName(path).toStdString()));
}

void WriteRawArchive(const QString& path, const std::vector<kvt::test::RawMember>& members) {
  kvt::test::RawArchive archive;
  archive.members = members;
  WriteFile(path, archive.Bytes());
}

int32_t MakeArchive(const QString& archive, const QString& dir) {
  const std::string name = kvtgui::ToEngine(archive);
  const std::string spec = kvtgui::ToEngine(dir + QStringLiteral("/*"));
  return kvt::CreateArchive(name.c_str(), spec.c_str(), nullptr, nullptr);
}
