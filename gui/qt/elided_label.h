// A one-line label that shows as much of its text as fits, cut with an
// ellipsis at the end, and the whole text in its tooltip.
#ifndef KVT_GUI_QT_ELIDED_LABEL_H_
#define KVT_GUI_QT_ELIDED_LABEL_H_

#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}

  void SetFullText(const QString& text);
  const QString& FullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();

  QString full_;
};

#endif  // KVT_GUI_QT_ELIDED_LABEL_H_
