// The message boxes and file dialogs of the GUI, behind one small interface
// so that the windows can be driven without a person: the program uses
// QtDialogs, the tests a fake that answers from a script.
#ifndef KVT_GUI_DIALOGS_H_
#define KVT_GUI_DIALOGS_H_

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <optional>

class QWidget;

struct MessageRequest {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;  // in the order shown
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The button chosen; the escape button (or the only one) when the box is
  // closed without a choice.
  virtual QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) = 0;
  // The chosen file's full path, or nothing when cancelled. filter is in
  // Qt's form ("Name (*.ext);;...").
  virtual std::optional<QString> OpenFile(QWidget* parent, const QString& filter,
                                          const QString& default_suffix) = 0;
  // The chosen directory, or nothing when cancelled.
  virtual std::optional<QString> SelectDirectory(QWidget* parent, const QString& caption,
                                                 const QString& root) = 0;
  // A list too long for a message box, its lines parted by "\n": shown
  // scrollable and selectable in a resizable window no larger than the
  // screen, with a Close button. Returns when it closes.
  virtual void Details(QWidget* parent, const QString& title, const QString& text) = 0;
};

class QtDialogs : public Dialogs {
 public:
  QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) override;
  std::optional<QString> OpenFile(QWidget* parent, const QString& filter,
                                  const QString& default_suffix) override;
  std::optional<QString> SelectDirectory(QWidget* parent, const QString& caption,
                                         const QString& root) override;
  void Details(QWidget* parent, const QString& title, const QString& text) override;
};

// The open-file dialog component: a filter in the "Name|pattern|Name|pattern"
// form, a default extension, and the file name chosen last.
class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  TOpenDialog(Dialogs& dialogs, QObject* parent);

  QString Filter;
  QString DefaultExt;
  QString FileName;

  // The filter in Qt's form: "KVT files|*.kvt|All files|*.*" becomes
  // "KVT files (*.kvt);;All files (*)".
  QString QtFilter() const;
  // Runs the dialog; true and FileName set when the user chose a file.
  bool Execute(QWidget* parent);

 private:
  Dialogs& dialogs_;
};

#endif  // KVT_GUI_DIALOGS_H_
