#pragma once
// A label that shows a value. The text stays whole, since the operations
// read their values back from it; only what is painted is shortened, with
// an ellipsis at the end, when the value is wider than the box, so that a
// long value never shows as a misleading run of its middle digits.

#include <QLabel>

namespace window {

class ValueLabel final : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace window
