#include "qt_ports.h"

#include <QMetaObject>

#include "qt_text.h"

namespace kvtgui {

void QtUiQueue::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

namespace {

QMessageBox::StandardButton ToQt(Answer answer) {
  switch (answer) {
    case Answer::kOk: return QMessageBox::Ok;
    case Answer::kYes: return QMessageBox::Yes;
    case Answer::kNo: return QMessageBox::No;
    case Answer::kCancel: return QMessageBox::Cancel;
  }
  return QMessageBox::Cancel;
}

Answer FromQt(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return Answer::kOk;
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default: return Answer::kCancel;
  }
}

}  // namespace

Answer QtDialogPort::Message(const MessageRequest& request) {
  ::MessageRequest qt{FromShown(request.title), FromShown(request.text),
                      request.icon == Icon::kQuestion      ? QMessageBox::Question
                      : request.icon == Icon::kInformation ? QMessageBox::Information
                                                           : QMessageBox::NoIcon,
                      {}};
  for (Answer a : request.buttons) qt.buttons << ToQt(a);
  return FromQt(dialogs_.Message(parent_, qt));
}

std::optional<std::string> QtDialogPort::OpenFile(const std::string& filter,
                                                  const std::string& default_ext) {
  TOpenDialog open(dialogs_, nullptr);
  open.Filter = FromEngine(filter);
  open.DefaultExt = FromEngine(default_ext);
  if (!open.Execute(parent_)) return std::nullopt;
  return ToEngine(open.FileName);
}

std::optional<std::string> QtDialogPort::SelectDirectory(const std::string& caption,
                                                         const std::string& root) {
  std::optional<QString> dir = dialogs_.SelectDirectory(parent_, FromEngine(caption), FromEngine(root));
  if (!dir) return std::nullopt;
  return ToEngine(*dir);
}

void QtDialogPort::Details(const std::string& title, const std::string& text) {
  dialogs_.Details(parent_, FromShown(title), FromShown(text));
}

}  // namespace kvtgui
