/*
 * Keeps the full text apart from the shown one, and cuts it again to the label's width on every
 * SetFullText and resize.
 */
#include "elided_label.h"

#include <QFontMetrics>

void ElidedLabel::SetFullText(const QString& text) {
  full_ = text;
  setToolTip(text);
  Elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void ElidedLabel::Elide() {
  const int room = contentsRect().width() - 2 * margin();
  setText(fontMetrics().elidedText(full_, Qt::ElideRight, room > 0 ? room : 0));
}
