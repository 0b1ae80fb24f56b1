/*
 * Leaves the painting to QLabel while the text fits inside the frame and margin, and otherwise
 * draws an elided copy itself without touching the stored text.
 */
#include "window/ValueLabel.h"

#include <QPainter>

namespace window {

void ValueLabel::paintEvent(QPaintEvent* event) {
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const QFontMetrics metrics(font());
  if (metrics.horizontalAdvance(text()) <= area.width()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  // QLabel's own painting is bypassed here, so the frame has to be drawn by hand.
  drawFrame(&p);
  p.setPen(palette().color(foregroundRole()));
  p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text(), Qt::ElideRight, area.width()));
}

}  // namespace window
