/*
 * Draws two linearisation tables, as found and as left, as curves on one pair of axes inside a
 * text document. install() registers the object as the handler of its own text format and swaps
 * the placeholder for an object character. From then on the document's layout asks intrinsicSize()
 * for the space to reserve and drawObject() to paint it. Each paint turns the tables into points,
 * derives one reach shared by both curves and measures in units of a 400th of the width, so the
 * drawing scales with the page.
 */
#include "record/report/CertificatePlot.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <vector>

#include "common/Numbers.h"
#include "link/RegisterTable.h"

namespace record::report {

using comms::tx::LinearTable;

namespace {

// Negative points from -100 % to -20 %, the origin, positive 20 % to 100 %:
// the curve's order along the X axis. Points the table lacks are left out.
std::vector<QPointF> curve(const comms::tx::TableValues& t) {
  std::vector<QPointF> points;
  auto x = [&](int row) { return t[size_t(LinearTable::indexOf(LinearTable::xRegister(row)))]; };
  auto y = [&](int row) { return t[size_t(LinearTable::indexOf(LinearTable::yRegister(row)))]; };
  // Rows from kPoints on are negated to give the negative half; walking them backwards puts the
  // point farthest from the origin first, so the line never doubles back.
  for (int row = LinearTable::kRows - 1; row >= LinearTable::kPoints; --row)
    if (x(row) && y(row)) points.emplace_back(-*x(row), -*y(row));
  // The origin is added as a fixed point, not read from a row's Y: it needs a negative point
  // before it or an X in row 0.
  if (!points.empty() || x(0)) points.emplace_back(0.0, 0.0);
  for (int row = 0; row < LinearTable::kPoints; ++row)
    if (x(row) && y(row)) points.emplace_back(*x(row), *y(row));
  // A lone point makes no line, so it counts as no curve at all.
  if (points.size() == 1) points.clear();
  return points;
}

// The half-width of both axes: the largest magnitude, up to a multiple of
// 5000, at least the full scale in Y bits.
double axisReach(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
  // Starting from the full scale gives two empty curves usable axes too, and keeps map() from
  // dividing by zero.
  double reach = LinearTable::kFullScaleBits;
  for (const auto* pts : {&a, &b})
    for (const QPointF& p : *pts) reach = std::max({reach, std::abs(p.x()), std::abs(p.y())});
  // When the largest magnitude is 20480, ceil(4.096) * 5000 gives a reach of 25000.
  return std::ceil(reach / 5000.0) * 5000.0;
}

struct Frame {
  QRectF area;  // the plotting area on the page
  double reach;
  // The origin lands on the centre of the area and plus or minus reach on its edges. Y is
  // subtracted because the painter's Y grows downwards.
  QPointF map(QPointF v) const {
    return {area.center().x() + v.x() / reach * area.width() / 2,
            area.center().y() - v.y() / reach * area.height() / 2};
  }
};

void drawAxes(QPainter& p, const Frame& f, double unit) {
  p.setPen(QPen(Qt::black, unit * 0.5));
  p.drawRect(f.area);
  p.drawLine(f.map({-f.reach, 0}), f.map({f.reach, 0}));
  p.drawLine(f.map({0, -f.reach}), f.map({0, f.reach}));
  // At most seven labels an axis, on multiples of 5000 bits.
  const double step = std::ceil(f.reach / 3 / 5000) * 5000;
  QFontMetricsF fm(p.font());
  // Starting on a negative multiple of the step makes the labels pass through 0. A reach of 25000
  // gives a step of 10000 and labels from -20000 to 20000. The half bit in the end condition
  // absorbs rounding in the sum.
  for (double v = -std::floor(f.reach / step) * step; v <= f.reach + 0.5; v += step) {
    const QString label = common::num::General(v);
    const QPointF bx = f.map({v, -f.reach});
    p.drawLine(bx, bx + QPointF(0, unit * 3));
    p.drawText(QRectF(bx.x() - 40 * unit, bx.y() + unit * 4, 80 * unit, fm.height()), Qt::AlignHCenter, label);
    const QPointF ly = f.map({-f.reach, v});
    p.drawLine(ly, ly - QPointF(unit * 3, 0));
    p.drawText(QRectF(ly.x() - 84 * unit, ly.y() - fm.height() / 2, 80 * unit, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, label);
  }
  p.drawText(QRectF(f.area.left(), f.area.bottom() + unit * 6 + fm.height(), f.area.width(), fm.height()),
             Qt::AlignHCenter, QStringLiteral("X bits (transmitter)"));
  p.save();
  // After the turn by -90 degrees the text runs upwards and local Y points right on the page, so
  // the negative top of the box puts the title left of this point, clear of the labels.
  p.translate(f.area.left() - 38 * unit, f.area.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-f.area.height() / 2, -fm.height(), f.area.height(), fm.height()), Qt::AlignHCenter,
             QStringLiteral("Y bits (reference)"));
  p.restore();
}

void drawCurve(QPainter& p, const Frame& f, const std::vector<QPointF>& pts, const QPen& pen, bool filled,
               double unit) {
  if (pts.empty()) return;
  QPainterPath path(f.map(pts.front()));
  for (size_t i = 1; i < pts.size(); ++i) path.lineTo(f.map(pts[i]));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  // The markers take the curve's colour but a solid pen, as a dashed one would break up such small
  // circles. The white fill hides the line beneath an unfilled marker.
  p.setPen(QPen(pen.color(), unit * 0.6));
  p.setBrush(filled ? QBrush(pen.color()) : QBrush(Qt::white));
  for (const QPointF& v : pts) p.drawEllipse(f.map(v), unit * 2, unit * 2);
}

}  // namespace

CertificatePlot::CertificatePlot(const comms::tx::TableValues& found, const comms::tx::TableValues& left,
                                 QObject* parent)
    : QObject(parent), found_(found), left_(left) {}

void CertificatePlot::install(QTextDocument& doc) {
  // The layout does not own its handler, so this object must outlive the drawing of the document.
  // Another layout set on the document later would not know it.
  doc.documentLayout()->registerHandler(kFormat, this);
  QTextCursor at = doc.find(kPlotPlaceholder);
  if (at.isNull()) return;
  QTextCharFormat format;
  format.setObjectType(kFormat);
  // The cursor from find() has the placeholder selected, so inserting replaces it.
  at.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSizeF CertificatePlot::intrinsicSize(QTextDocument* doc, int, const QTextFormat&) {
  // A document without a text width reports -1 and gets 600 by 372; a width of 500 gives 400 by
  // 248.
  const double width = doc->textWidth() > 0 ? doc->textWidth() * 0.8 : 600;
  return {width, width * 0.62};
}

void CertificatePlot::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat&) {
  const std::vector<QPointF> found = curve(found_);
  const std::vector<QPointF> left = curve(left_);
  const double unit = rect.width() / 400;  // one "point" of a 400-point-wide plot
  painter->save();
  QFont font = painter->font();
  // The font is set in pixels of the painter's own units so that it grows with the plot; a pixel
  // size must be above 0, hence the lower bound.
  font.setPixelSize(std::max(1, int(unit * 7)));
  painter->setFont(font);
  // The margins hold the labels and titles on the left and below, and the legend on the right. A
  // plot of 400 by 248 leaves an area of 280 by 210.
  const Frame frame{rect.adjusted(unit * 50, unit * 8, -unit * 70, -unit * 30), axisReach(found, left)};
  drawAxes(*painter, frame, unit);
  // The as-found curve goes first, so that the as-left one lies on top where they coincide.
  drawCurve(*painter, frame, found, QPen(Qt::gray, unit * 0.8, Qt::DashLine), false, unit);
  drawCurve(*painter, frame, left, QPen(Qt::black, unit * 1.0), true, unit);
  QFontMetricsF fm(font);
  const double lx = frame.area.right() + unit * 8;
  painter->setPen(QPen(Qt::gray, unit * 0.8, Qt::DashLine));
  painter->drawLine(QPointF(lx, frame.area.top() + fm.height() / 2),
                    QPointF(lx + unit * 14, frame.area.top() + fm.height() / 2));
  painter->setPen(QPen(Qt::black, unit * 1.0));
  painter->drawLine(QPointF(lx, frame.area.top() + fm.height() * 2),
                    QPointF(lx + unit * 14, frame.area.top() + fm.height() * 2));
  painter->drawText(QPointF(lx + unit * 18, frame.area.top() + fm.ascent()), QStringLiteral("As found"));
  painter->drawText(QPointF(lx + unit * 18, frame.area.top() + fm.height() * 1.5 + fm.ascent()),
                    QStringLiteral("As left"));
  if (found.empty() && left.empty())
    painter->drawText(frame.area, Qt::AlignCenter, QStringLiteral("no table recorded"));
  painter->restore();
}

}  // namespace record::report
