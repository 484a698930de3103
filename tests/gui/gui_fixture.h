// What the Qt face's tests share: the two windows set up as the program sets
// them up over the form's fake dialogs, a way to act inside the modal job
// dialog, its grid's texts, and archives and trees to work on.
#ifndef KVT_TESTS_GUI_GUI_FIXTURE_H_
#define KVT_TESTS_GUI_GUI_FIXTURE_H_

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "createkvtgui.h"
#include "fake_dialogs.h"
#include "kvtgui1.h"
#include "test_support.h"

class QAction;
class QAbstractButton;

// The main window and the job dialog, created as the program creates them,
// and what the tests do with them.
class Program {
 public:
  Program();
  ~Program();
  kvtgui::test::FakeDialogs dialogs;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TCreateKVTForm> job;

  // Triggers a command of the main window and runs body inside the modal
  // job dialog; then closes the dialog (after any job it left running) and
  // returns when the command's handler has returned. False when the dialog
  // never showed.
  bool InDialog(QAction* command, const std::function<void()>& body);
  bool InDialog(QAbstractButton* button, const std::function<void()>& body);
  // Clicks a button of the job dialog and waits for the job it starts.
  bool ClickAndWait(QAbstractButton* button, int timeout_ms = 30000);

  // The text of a grid cell; "" for a cell that holds nothing.
  QString Cell(int row, int column) const;
  // Rows 1 to 499 hold no text; row 0 holds the form's header texts.
  bool GridEmptyBelowHeader() const;
  bool HeaderIntact() const;
  // The row whose column 0 is name, or -1.
  int RowOf(const QString& name) const;
  // The six texts of a grid row, or its first columns.
  QStringList Row(int row, int columns = 6) const;

 private:
  bool RunInDialog(const std::function<void()>& trigger, const std::function<void()>& body);
  void CloseWhenIdle();
};

// A text the form gave the dialogs, as Qt shows it.
inline QString Shown(const std::string& text) { return QString::fromStdString(text); }

// Files and archives at paths in Qt's strings, through the shared test
// support (test_support.h).
// Writes bytes to path, making the directories on the way.
void WriteFile(const QString& path, const std::string& bytes);
// The bytes of the file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);
// Writes the archive that kvt::test::RawArchive lays out for the members,
// numbered 1, 2, ... A member's data may be shorter than the size it gives:
// listing never reads them.
void WriteRawArchive(const QString& path, const std::vector<kvt::test::RawMember>& members);
// An archive made by the engine from every file below dir.
int32_t MakeArchive(const QString& archive, const QString& dir);

#endif  // KVT_TESTS_GUI_GUI_FIXTURE_H_
