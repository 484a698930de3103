// The Qt side of the ports that the windows' logic needs: the queue to the
// GUI thread and the dialogs, over the Qt-typed Dialogs seam (dialogs.h)
// that the program fills with Qt's own and the tests with a fake.
#ifndef KVT_GUI_QT_QT_PORTS_H_
#define KVT_GUI_QT_QT_PORTS_H_

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "dialogs.h"
#include "ports.h"

namespace kvtgui {

// Runs posted functions on the thread of its QObject (the GUI thread).
class QtUiQueue : public UiQueue {
 public:
  void Post(std::function<void()> fn) override;

 private:
  QObject context_;
};

// kvtgui::Dialogs over the Qt-typed Dialogs, for the window `parent`.
class QtDialogPort : public kvtgui::Dialogs {
 public:
  QtDialogPort(::Dialogs& dialogs, QWidget* parent) : dialogs_(dialogs), parent_(parent) {}
  Answer Message(const MessageRequest& request) override;
  std::optional<std::string> OpenFile(const std::string& filter, const std::string& default_ext) override;
  std::optional<std::string> SelectDirectory(const std::string& caption, const std::string& root) override;
  void Details(const std::string& title, const std::string& text) override;

 private:
  ::Dialogs& dialogs_;
  QPointer<QWidget> parent_;
};

}  // namespace kvtgui

#endif  // KVT_GUI_QT_QT_PORTS_H_
