/*
 * Gathers a session's errors and draws them as a chart of error against flow. errorPlotData()
 * reduces the session to lists of (percent, error) points, and drawErrorPlot() draws those lists
 * without knowing the session. ErrorPlotObject keeps such data so that a text document can draw
 * the plot inline: install() swaps the placeholder text for an object character, and the
 * document's layout then calls intrinsicSize() and drawObject(). Distances in the drawing are
 * multiples of `unit`, so the picture scales with it.
 */
#include "record/report/ErrorPlot.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <functional>

#include "common/Numbers.h"
#include "record/report/PointResults.h"
#include "record/report/SeriesResults.h"
#include "record/report/VerificationStage.h"
#include "record/store/SessionRecord.h"
#include "record/store/Verification.h"

namespace record::report {

using comms::tx::LinearTable;

namespace {

// The rows from -100 % to +100 %: the plot's order along its axis.
constexpr int kRowsByFlow[11] = {9, 8, 7, 6, 5, LinearTable::kZeroRow, 0, 1, 2, 3, 4};

// The half-height of the error axis: the largest error or permissible
// error, a little beyond, up to a step of the axis.
double errorReach(const ErrorPlotData& d, double* step) {
  // At least 0.5, so that a plot without data, or with errors of zero, still has an axis and
  // log10() below never gets a zero.
  double reach = 0.5;
  for (const QPointF& l : d.limits) reach = std::max(reach, l.y() * 1.5);
  for (const auto* pts : {&d.asFound, &d.asLeft, &d.seriesUp, &d.seriesDown})
    for (const QPointF& p : *pts) reach = std::max(reach, std::abs(p.y()) * 1.1);
  // The step is the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is no less than a
  // quarter of the reach. A limit of 0.5 gives a reach of 0.75, raw 0.1875, magnitude 0.1 and a
  // step of 0.2; rounded up to whole steps, the axis ends at 0.8.
  const double raw = reach / 4;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double s = magnitude;
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * magnitude >= raw) {
      s = m * magnitude;
      break;
    }
  *step = s;
  return std::ceil(reach / s) * s;
}

// Joins the points by straight lines in the order given, then sets the marks in a second pass so
// that no line runs over them. The marks get a thin solid outline even where the line is dashed,
// and a hollow mark is filled with white to hide the line beneath it.
void drawSeries(QPainter& p, const std::vector<QPointF>& pts, const std::function<QPointF(QPointF)>& map,
                const QPen& pen, bool filled, double unit) {
  if (pts.empty()) return;
  QPainterPath path(map(pts.front()));
  for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(map(pts[i]));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(QPen(pen.color(), unit * 0.6));
  p.setBrush(filled ? QBrush(pen.color()) : QBrush(Qt::white));
  for (const QPointF& v : pts) p.drawEllipse(map(v), unit * 2.2, unit * 2.2);
}

}  // namespace

ErrorPlotData errorPlotData(const store::SessionRecord& session) {
  ErrorPlotData d;
  for (int row : kRowsByFlow) {
    const int percent = LinearTable::rowPercent(row);
    std::optional<double> mpe;
    if (const store::VerificationRun* f = latestVerification(session, row, false)) {
      d.asFound.emplace_back(percent, f->result->errorFs);
      mpe = f->result->mpe;
    }
    if (const store::VerificationRun* l = latestVerification(session, row, true)) {
      d.asLeft.emplace_back(percent, l->result->errorFs);
      // Read after the as-found run, so the as-left run's limit wins where a point has both. A
      // point with neither run gets no limit, and so no band.
      mpe = l->result->mpe;
    }
    if (mpe) d.limits.emplace_back(percent, *mpe);
  }
  const std::vector<SessionSeries> series = sessionSeries(session);
  const SessionSeries* latest = latestSeries(series, true);
  if (!latest) latest = latestSeries(series, false);
  if (latest) {
    std::vector<SeriesPoint> byFlow = latest->points;
    // Sorted in a copy, since the line of each branch is drawn in list order and has to run along
    // the flow axis. A point measured in one approach only goes into that branch alone.
    std::sort(byFlow.begin(), byFlow.end(), [](const SeriesPoint& a, const SeriesPoint& b) { return a.percent < b.percent; });
    for (const SeriesPoint& p : byFlow) {
      if (p.figures.up) d.seriesUp.emplace_back(p.percent, *p.figures.up);
      if (p.figures.down) d.seriesDown.emplace_back(p.percent, *p.figures.down);
    }
  }
  return d;
}

void drawErrorPlot(QPainter& p, const QRectF& rect, const ErrorPlotData& d, double unit) {
  p.save();
  QFont font = p.font();
  // A font needs at least one pixel; a very small unit would otherwise truncate to 0.
  font.setPixelSize(std::max(1, int(unit * 7)));
  p.setFont(font);
  const QFontMetricsF fm(font);
  // The margins hold what stands outside the frame: the error axis's numbers and title on the
  // left, the legend on the right, the flow axis's texts below.
  const QRectF area = rect.adjusted(unit * 46, unit * 8, -unit * 104, -unit * 30);
  double step = 0;
  const double reach = errorReach(d, &step);
  // Flow spans -110 to 110 and the error -reach to reach; y is subtracted because the painter's y
  // grows downwards. With a reach of 0.8, an error of 0.4 at 55 % lands halfway from the centre to
  // the right edge and halfway up to the top.
  const auto map = [&](QPointF v) {
    return QPointF(area.center().x() + v.x() / 110.0 * area.width() / 2,
                   area.center().y() - v.y() / reach * area.height() / 2);
  };
  // The band of each point's permissible error, over the half-steps on
  // either side of it (the points are 20 % apart).
  for (const QPointF& l : d.limits) {
    // The bands of the outermost points, at -100 and 100 %, end at -110 and 110, just on the
    // frame.
    const double x0 = l.x() - 10, x1 = l.x() + 10;
    p.fillRect(QRectF(map({x0, l.y()}), map({x1, -l.y()})), QColor(200, 230, 200));
    p.setPen(QPen(QColor(60, 140, 60), unit * 0.6, Qt::DashLine));
    p.drawLine(map({x0, l.y()}), map({x1, l.y()}));
    p.drawLine(map({x0, -l.y()}), map({x1, -l.y()}));
  }
  p.setPen(QPen(Qt::black, unit * 0.5));
  p.setBrush(Qt::NoBrush);
  p.drawRect(area);
  p.drawLine(map({-110, 0}), map({110, 0}));
  for (int x = -100; x <= 100; x += 20) {
    const QPointF b = map({double(x), -reach});
    p.drawLine(b, b + QPointF(0, unit * 3));
    p.drawText(QRectF(b.x() - 20 * unit, b.y() + unit * 4, 40 * unit, fm.height()), Qt::AlignHCenter,
               QString::number(x));
  }
  // The half step added to the bound keeps the topmost tick when the repeated additions overshoot
  // the reach by a rounding error. The label is rounded to a whole number of steps to take the
  // same drift out of its text.
  for (double y = -reach; y <= reach + step / 2; y += step) {
    const QPointF l = map({-110, y});
    p.drawLine(l, l - QPointF(unit * 3, 0));
    p.drawText(QRectF(l.x() - 44 * unit, l.y() - fm.height() / 2, 40 * unit, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, common::num::General(std::round(y / step) * step));
  }
  p.drawText(QRectF(area.left(), area.bottom() + unit * 6 + fm.height(), area.width(), fm.height()),
             Qt::AlignHCenter, QStringLiteral("Flow, % of full scale"));
  // Turned by -90 degrees the title reads upwards, so the plot's height becomes the width of the
  // box it is centred in.
  p.save();
  p.translate(area.left() - 36 * unit, area.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-area.height() / 2, -fm.height(), area.height(), fm.height()), Qt::AlignHCenter,
             QStringLiteral("Error, % of full scale"));
  p.restore();

  const QPen found(QColor(200, 80, 0), unit * 0.9, Qt::DashLine);
  const QPen left(Qt::black, unit * 1.0);
  const QPen up(QColor(0, 90, 200), unit * 0.8, Qt::DotLine);
  const QPen down(QColor(150, 0, 150), unit * 0.8, Qt::DashDotLine);
  // The verified points come last, so that they lie over the series' branches where the two meet.
  drawSeries(p, d.seriesUp, map, up, false, unit);
  drawSeries(p, d.seriesDown, map, down, true, unit);
  drawSeries(p, d.asFound, map, found, false, unit);
  drawSeries(p, d.asLeft, map, left, true, unit);

  // The legend, right of the plot.
  const double lx = area.right() + unit * 8;
  double ly = area.top() + fm.height() / 2;
  // Writes one entry at `ly` and moves `ly` down by a line and a half, so an entry that is left
  // out leaves no gap. Without `mark` the entry shows a patch in the band's colour instead of a
  // line.
  const auto legend = [&](const QPen& pen, const QString& text, bool mark) {
    p.setPen(pen);
    if (mark)
      p.drawLine(QPointF(lx, ly), QPointF(lx + unit * 14, ly));
    else
      p.fillRect(QRectF(lx, ly - unit * 3, unit * 14, unit * 6), QColor(200, 230, 200));
    p.setPen(Qt::black);
    // Text drawn at a point stands on its baseline there; the offset centres the line on `ly`.
    p.drawText(QPointF(lx + unit * 18, ly - fm.height() / 2 + fm.ascent()), text);
    ly += fm.height() * 1.5;
  };
  legend(found, QStringLiteral("As found"), true);
  legend(left, QStringLiteral("As left"), true);
  if (!d.seriesUp.empty()) legend(up, QStringLiteral("Series, up"), true);
  if (!d.seriesDown.empty()) legend(down, QStringLiteral("Series, down"), true);
  if (!d.limits.empty()) {
    // The legend can name one figure only if all points share it.
    const bool one = std::all_of(d.limits.begin(), d.limits.end(),
                                 [&](const QPointF& l) { return l.y() == d.limits.front().y(); });
    legend(QPen(),
           one ? QStringLiteral("\u00b1%1 % permissible").arg(common::num::General(d.limits.front().y()))
               : QStringLiteral("each point's permissible"),
           false);
  }
  if (d.asFound.empty() && d.asLeft.empty())
    p.drawText(area, Qt::AlignCenter, QStringLiteral("no point verified"));
  p.restore();
}

ErrorPlotObject::ErrorPlotObject(ErrorPlotData data, QObject* parent) : QObject(parent), data_(std::move(data)) {}

// The find() cursor has the placeholder selected, so insertText() replaces it; only the first
// occurrence is replaced, and without one the document stays as it is. The layout calls back into
// this object, which must therefore live as long as the document is laid out or drawn.
void ErrorPlotObject::install(QTextDocument& doc) {
  doc.documentLayout()->registerHandler(kFormat, this);
  QTextCursor at = doc.find(kErrorPlotPlaceholder);
  if (at.isNull()) return;
  QTextCharFormat format;
  format.setObjectType(kFormat);
  at.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

// A document without a set width reports a negative one, and the plot is then 600 wide. A text
// width of 500 gives 400 by 200.
QSizeF ErrorPlotObject::intrinsicSize(QTextDocument* doc, int, const QTextFormat&) {
  const double width = doc->textWidth() > 0 ? doc->textWidth() * 0.8 : 600;
  return {width, width * 0.5};
}

// At a width of 400 the unit is 1 and the texts are 7 pixels high; both grow with the rectangle.
void ErrorPlotObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat&) {
  drawErrorPlot(*painter, rect, data_, rect.width() / 400);
}

}  // namespace record::report
