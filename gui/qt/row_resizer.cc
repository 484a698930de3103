/*
 * Lets the user change a row's height by dragging its lower edge inside a QTableView's viewport,
 * through an event filter on that viewport. While no drag is under way, mouse moves only set or
 * clear the split cursor near an edge. A left press or double-click on an edge starts a drag and
 * records the row, the press's y and the row's height. Later moves set the height from the
 * distance moved, and the release ends the drag. row_ is the state these steps share, with -1
 * meaning no drag.
 */
#include "row_resizer.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <algorithm>
#include <cstdlib>

RowResizer::RowResizer(QTableView* table)
    : QObject(table), table_(table), viewport_(table->viewport()) {
  // The header's own least size follows the font, well above a few pixels.
  table->verticalHeader()->setMinimumSectionSize(kMinHeight);
  // Without tracking, the viewport gets MouseMove only while a button is down, so the cursor could
  // not change on hover.
  table->viewport()->setMouseTracking(true);
  table->viewport()->installEventFilter(this);
}

int RowResizer::EdgeAt(int y) const {
  // The rows that hold a pixel near y: the edge is the last pixel's next.
  const int first = table_->rowAt(std::max(0, y - kGrip - 1));
  int last = table_->rowAt(y + kGrip);
  // Below the last row rowAt gives -1, so the model's last row is tried in its place.
  if (last < 0) last = table_->model() ? table_->model()->rowCount() - 1 : -1;
  if (first < 0) return -1;
  int best = -1, best_distance = kGrip + 1;
  // Example with rows 20 pixels high from 0 and y = 41: first = rowAt(37) = 1 and last = rowAt(44)
  // = 2. Their edges are 40 and 60, at distances 1 and 19, so row 1 is returned.
  for (int row = first; row <= last; ++row) {
    const int edge = table_->rowViewportPosition(row) + table_->rowHeight(row);
    const int distance = std::abs(edge - y);
    if (distance < best_distance) {
      best = row;
      best_distance = distance;
    }
  }
  return best;
}

bool RowResizer::eventFilter(QObject* watched, QEvent* event) {
  QWidget* viewport = viewport_;
  if (!viewport || watched != viewport) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
      if (row_ >= 0) {
        // Example: a press at y 40 on a 20-pixel row, then a move to 55, gives 35. Dragging above
        // the row's top stops at kMinHeight.
        table_->setRowHeight(row_, std::max(kMinHeight, start_height_ + y - start_y_));
        return true;
      }
      if (EdgeAt(y) >= 0)
        viewport->setCursor(Qt::SplitVCursor);
      else
        viewport->unsetCursor();
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      const int y = mouse->position().toPoint().y();
      const int row = EdgeAt(y);
      if (row < 0) return false;
      // Taken from the view: a press on an edge selects nothing.
      row_ = row;
      start_y_ = y;
      start_height_ = table_->rowHeight(row);
      viewport->setCursor(Qt::SplitVCursor);
      return true;
    }
    case QEvent::MouseButtonRelease:
      // A release with no drag is left to the view, so ordinary clicks still select.
      if (row_ < 0) return false;
      row_ = -1;
      return true;
    case QEvent::Leave:
      if (row_ < 0) viewport->unsetCursor();
      return false;
    default:
      return false;
  }
}
