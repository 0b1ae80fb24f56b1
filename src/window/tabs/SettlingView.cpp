/*
 * Shows one snapshot of the wait at a time: show() hides the window when the wait is not active,
 * and otherwise fills the two labels and passes the snapshot to the trace widget. The trace keeps
 * its own copy and draws it when the event loop next paints.
 */
#include "window/tabs/SettlingView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace window {

class SettlingView::Trace : public QWidget {
 public:
  explicit Trace(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settlingTrace"));
    setMinimumSize(260, 90);
  }
  void set(const core::Model::Settling& s) {
    s_ = s;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    // The limits may come in either order; sorted, they give the band a positive height.
    const double lo = std::min(s_.lower, s_.upper), hi = std::max(s_.lower, s_.upper);
    double fmin = lo, fmax = hi;
    for (double f : s_.trace) fmin = std::min(fmin, f), fmax = std::max(fmax, f);
    // With equal limits and no other flow the span would be zero and y() would divide by it.
    // 50..50 becomes 50..51, and the padding makes it 49.95..51.05.
    if (fmax <= fmin) fmax = fmin + 1;
    const double pad = (fmax - fmin) * 0.05;
    fmin -= pad, fmax += pad;
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    const auto y = [&](double f) { return r.bottom() - (f - fmin) / (fmax - fmin) * r.height(); };
    // The point's window as a band.
    p.fillRect(QRectF(r.left(), y(hi), r.width(), y(lo) - y(hi)), QColor(120, 200, 120, 90));
    // One flow makes no line, and the step below would divide by zero; the band is still drawn.
    if (s_.trace.size() < 2) return;
    QPainterPath path;
    const double step = r.width() / double(s_.trace.size() - 1);
    for (size_t i = 0; i < s_.trace.size(); ++i) {
      const QPointF pt(r.left() + step * double(i), y(s_.trace[i]));
      if (i == 0)
        path.moveTo(pt);
      else
        path.lineTo(pt);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 90, 200), 1.5));
    p.drawPath(path);
  }

 private:
  core::Model::Settling s_;
};

SettlingView::SettlingView(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("frmSettling"));
  setWindowTitle(tr("Waiting for a steady flow"));
  auto* layout = new QVBoxLayout(this);
  lblSettlingFlow = new QLabel(this);
  lblSettlingFlow->setObjectName(QStringLiteral("lblSettlingFlow"));
  QFont big = lblSettlingFlow->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  lblSettlingFlow->setFont(big);
  lblSettlingState = new QLabel(this);
  lblSettlingState->setObjectName(QStringLiteral("lblSettlingState"));
  lblSettlingState->setWordWrap(true);
  trace_ = new Trace(this);
  layout->addWidget(lblSettlingFlow);
  layout->addWidget(lblSettlingState);
  layout->addWidget(trace_, 1);
  setAccessibleName(windowTitle());
}

void SettlingView::show(const core::Model::Settling& s) {
  if (!s.active) {
    hide();
    return;
  }
  lblSettlingFlow->setText(s.flow);
  lblSettlingState->setText(s.state);
  trace_->set(s);
  // The qualified name is needed because this class's show() hides the inherited one.
  if (isHidden()) QWidget::show();
}

}  // namespace window
