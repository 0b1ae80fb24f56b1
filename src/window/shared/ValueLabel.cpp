/*
 * Hands painting to QLabel while the text fits inside frame and margin, and draws a left-aligned,
 * elided copy when it does not.
 */
#include "window/shared/ValueLabel.h"

#include <QPainter>

namespace window {

void ValueLabel::paintEvent(QPaintEvent* event) {
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  // The width starts at -1, so the first paint measures whatever the text and font are.
  if (measuredWidth_ < 0 || measuredText_ != text() || measuredFont_ != font()) {
    measuredText_ = text();
    measuredFont_ = font();
    measuredWidth_ = QFontMetrics(measuredFont_).horizontalAdvance(measuredText_);
  }
  if (measuredWidth_ <= area.width()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  drawFrame(&p);
  p.setPen(palette().color(foregroundRole()));
  p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(font()).elidedText(text(), Qt::ElideRight, area.width()));
}

}  // namespace window
