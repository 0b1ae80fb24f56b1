#pragma once
// A label that shows a value. The text stays whole, since the operations
// read their values back from it; only what is painted is shortened, with
// an ellipsis at the end, when the value is wider than the box, so that a
// long value never shows as a misleading run of its middle digits.

#include <QFont>
#include <QLabel>

namespace window {

class ValueLabel final : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The width of the text last painted, in the font it was painted in:
  // labels are repainted far more often than their values change.
  QString measuredText_;
  QFont measuredFont_;
  int measuredWidth_ = -1;
};

}  // namespace window
