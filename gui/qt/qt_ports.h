// The queue to the GUI thread on Qt (the dialogs are dialogs.h's).
#ifndef KVT_GUI_QT_QT_PORTS_H_
#define KVT_GUI_QT_QT_PORTS_H_

#include <QObject>

#include "ports.h"

namespace kvtgui {

// Runs posted functions on the thread of its QObject (the GUI thread).
class QtUiQueue : public UiQueue {
 public:
  void Post(std::function<void()> fn) override;

 private:
  QObject context_;
};

}  // namespace kvtgui

#endif  // KVT_GUI_QT_QT_PORTS_H_
