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

namespace {

const char* const kHeaders[] = {"File name", "Destination",  "Size (bytes)",
                                "ID #",      "Start offset", "End offset"};

// Closes the dialog once any job it runs has ended.
void CloseWhenIdle() {
  TCreateKVTForm* dialog = CreateKVTForm;
  if (!dialog->isVisible()) return;
  if (dialog->Busy()) {
    QSignalSpy finished(dialog, &TCreateKVTForm::JobFinished);
    // The modal loop cannot end while a job runs: better stop than hang.
    if (!QTest::qWaitFor([&] { return finished.count() > 0; }, 60000))
      qFatal("a job of the dialog did not end within a minute");
  }
  dialog->close();
}

bool RunInDialog(const std::function<void()>& trigger, const std::function<void()>& body) {
  bool shown = false;
  QTimer::singleShot(0, CreateKVTForm, [&] {
    shown = CreateKVTForm->isVisible() && QApplication::activeModalWidget() == CreateKVTForm;
    body();
    CloseWhenIdle();
  });
  trigger();
  return shown && !CreateKVTForm->isVisible();
}

}  // namespace

QMessageBox::StandardButton FakeDialogs::Message(QWidget*, const MessageRequest& request) {
  messages << request;
  return kvt::test::TakeFront(
      answers, request.buttons.size() == 1 ? request.buttons.first() : QMessageBox::Cancel);
}

std::optional<QString> FakeDialogs::OpenFile(QWidget*, const QString& filter,
                                             const QString& default_suffix) {
  file_filters << filter;
  file_suffixes << default_suffix;
  // QList's own takeFirst: the shared TakeFront's move onto an optional
  // QString makes g++ 12 at -O3 warn falsely (-Wmaybe-uninitialized).
  return files.isEmpty() ? std::nullopt : files.takeFirst();
}

std::optional<QString> FakeDialogs::SelectDirectory(QWidget*, const QString& caption,
                                                    const QString& root) {
  directory_captions << caption;
  directory_roots << root;
  return directories.isEmpty() ? std::nullopt : directories.takeFirst();
}

void FakeDialogs::Details(QWidget*, const QString& title, const QString& text) {
  details_titles << title;
  details_texts << text;
}

Program::Program() {
  main = std::make_unique<TMainForm>(dialogs);
  MainForm = main.get();
  job = std::make_unique<TCreateKVTForm>(dialogs, main.get());
  CreateKVTForm = job.get();
  main->Attach(*job);
  main->show();
}

Program::~Program() {
  CreateKVTForm = nullptr;
  MainForm = nullptr;
  job.reset();
  main.reset();
}

bool InDialog(QAction* command, const std::function<void()>& body) {
  return RunInDialog([command] { command->trigger(); }, body);
}

bool InDialog(QAbstractButton* button, const std::function<void()>& body) {
  return RunInDialog([button] { QTest::mouseClick(button, Qt::LeftButton); }, body);
}

bool ClickAndWait(QAbstractButton* button, int timeout_ms) {
  QSignalSpy finished(CreateKVTForm, &TCreateKVTForm::JobFinished);
  QTest::mouseClick(button, Qt::LeftButton);
  return QTest::qWaitFor([&] { return finished.count() > 0; }, timeout_ms);
}

QString Cell(int row, int column) {
  QTableWidget* grid = CreateKVTForm->StringGrid1;
  QTableWidgetItem* item =
      row == 0 ? grid->horizontalHeaderItem(column) : grid->item(row - 1, column);
  return item ? item->text() : QString();
}

bool GridEmptyBelowHeader() {
  QTableWidget* grid = CreateKVTForm->StringGrid1;
  if (grid->rowCount() != 499 || grid->columnCount() != 6) return false;
  for (int row = 1; row <= grid->rowCount(); ++row)
    for (int column = 0; column < grid->columnCount(); ++column)
      if (!Cell(row, column).isEmpty()) return false;
  return true;
}

bool HeaderIntact() {
  for (int column = 0; column < 6; ++column)
    if (Cell(0, column) != QLatin1String(kHeaders[column])) return false;
  return true;
}

int RowOf(const QString& name) {
  for (int row = 1; row <= CreateKVTForm->StringGrid1->rowCount(); ++row)
    if (Cell(row, 0) == name) return row;
  return -1;
}

QStringList Row(int row, int columns) {
  QStringList cells;
  for (int column = 0; column < columns; ++column) cells << Cell(row, column);
  return cells;
}

void WriteFile(const QString& path, const std::string& bytes) {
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
