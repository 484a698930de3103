/*
 * Post queues fn to run later through Qt's event loop, in context_'s thread.
 */
#include "qt_ports.h"

#include <QMetaObject>

namespace kvtgui {

void QtUiQueue::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

}  // namespace kvtgui
