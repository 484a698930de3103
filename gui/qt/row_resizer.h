// Rows of a table resized by dragging their lower edge in the table itself:
// the grid shows no row header (whose edges Qt would offer for this).
#ifndef KVT_GUI_QT_ROW_RESIZER_H_
#define KVT_GUI_QT_ROW_RESIZER_H_

#include <QObject>
#include <QPointer>
#include <QWidget>

class QTableView;

class RowResizer : public QObject {
 public:
  // How near a row's lower edge, in pixels, the cursor offers to resize it,
  // and the least height a row may be given.
  static constexpr int kGrip = 3;
  static constexpr int kMinHeight = 6;

  // Watches the table's viewport; owned by the table.
  explicit RowResizer(QTableView* table);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The row whose lower edge lies within kGrip of y, or -1.
  int EdgeAt(int y) const;

  QTableView* table_;
  // Kept from the start: while the table is being destroyed its viewport
  // still sends events here, and the table may no longer be asked for it.
  QPointer<QWidget> viewport_;
  int row_ = -1;  // the row being resized
  int start_y_ = 0;
  int start_height_ = 0;
};

#endif  // KVT_GUI_QT_ROW_RESIZER_H_
