/*
 * Turns recorded values into two Qt charts and can put a chart into a window of its own. Both
 * charts follow the same path: collect the points while tracking their extremes, add the series to
 * the chart, make axes from the extremes, then attach each series to its axes. That order matters
 * because Qt lets a series attach only to an axis of the same chart. The functions share no state;
 * a chart comes back without a parent and belongs to the caller until a view takes it.
 */
#include "window/record/RecordCharts.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "record/report/PointResults.h"
#include "record/store/Statistics.h"

namespace window::recordcharts {

namespace {

QChart* bareChart(const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->legend()->setAlignment(Qt::AlignBottom);
  return chart;
}

QValueAxis* axis(QChart* chart, const QString& title, Qt::Alignment where, double lo, double hi) {
  auto* a = new QValueAxis;
  a->setTitleText(title);
  if (lo == hi) lo -= 1, hi += 1;
  const double pad = (hi - lo) * 0.05;
  a->setRange(lo - pad, hi + pad);
  chart->addAxis(a, where);
  return a;
}

}  // namespace

QChart* runChart(const record::store::MatchRun* run) {
  if (!run) return bareChart(QObject::tr("No run selected"));
  const auto& m = run->setup;
  QString title = QObject::tr("Row %1 (%2 %), %3 of %4 readings")
                      .arg(m.row + 1)
                      .arg(m.percent)
                      .arg(run->readings.size())
                      .arg(m.readings);
  // How far apart the pair's two replies came: some 100 ms one after the
  // other, a few with both instruments read at once.
  if (const auto skew = record::store::replySkew(run->readings))
    title += QObject::tr("; 7K4 reply %1 ms after the 9M2's (at most %2 ms)")
                 .arg(QString::number(skew->meanMs, 'f', 1), QString::number(skew->largestMs, 'f', 1));
  QChart* chart = bareChart(title);
  // At least 1, so the window and nominal lines have valid ends for a run without readings.
  const double n = std::max<double>(1, run->readings.size());
  // The two limits may be held in either order; everything below relies on lo being the smaller.
  const double lo = std::min(m.lowerLimit, m.upperLimit);
  const double hi = std::max(m.lowerLimit, m.upperLimit);
  // The band does not own its two edges; they are its children.
  auto* band = new QAreaSeries;
  auto* lower = new QLineSeries(band);
  auto* upper = new QLineSeries(band);
  lower->append(1, lo);
  lower->append(n, lo);
  upper->append(1, hi);
  upper->append(n, hi);
  band->setUpperSeries(upper);
  band->setLowerSeries(lower);
  band->setName(QObject::tr("Window"));
  band->setColor(QColor(120, 200, 120, 90));
  band->setBorderColor(QColor(60, 150, 60));
  auto* flow = new QLineSeries;
  flow->setName(QObject::tr("Flow"));
  flow->setPointsVisible(true);
  flow->setColor(QColor(30, 90, 200));
  auto* x = new QLineSeries;
  x->setName(QObject::tr("X bits"));
  x->setPointsVisible(true);
  x->setColor(QColor(220, 120, 0));
  // The flow range starts from the window, so the band stays in view even when the readings lie
  // far inside or outside it. The X bits have no such reference.
  double fmin = lo, fmax = hi, xmin = 0, xmax = 0;
  bool first = true;
  for (const auto& r : run->readings) {
    flow->append(r.index, r.flow);
    x->append(r.index, r.xBits);
    fmin = std::min(fmin, r.flow);
    fmax = std::max(fmax, r.flow);
    // The first reading replaces the starting 0, which would otherwise stretch the axis: readings
    // of 5000 and 5010 give an axis from 4999.5 to 5010.5, not one from below zero.
    xmin = first ? r.xBits : std::min(xmin, r.xBits);
    xmax = first ? r.xBits : std::max(xmax, r.xBits);
    first = false;
  }
  // The point's nominal flow and the run's mean, as lines across it.
  auto* nominal = new QLineSeries;
  nominal->setName(QObject::tr("Nominal"));
  nominal->setColor(QColor(60, 150, 60));
  // The nominal flow is taken as the middle of the window: limits 95 and 105 give 100.
  const double target = (lo + hi) / 2;
  nominal->append(1, target);
  nominal->append(n, target);
  auto* mean = new QLineSeries;
  mean->setName(QObject::tr("Mean"));
  mean->setPen(QPen(QColor(30, 90, 200), 1, Qt::DashLine));
  // Without readings the mean keeps its name but has no points, which also avoids dividing by
  // zero.
  if (!run->readings.empty()) {
    double sum = 0;
    for (const auto& r : run->readings) sum += r.flow;
    mean->append(1, sum / double(run->readings.size()));
    mean->append(n, sum / double(run->readings.size()));
  }
  chart->addSeries(band);
  chart->addSeries(nominal);
  chart->addSeries(mean);
  chart->addSeries(flow);
  chart->addSeries(x);
  QValueAxis* reading = axis(chart, QObject::tr("Reading"), Qt::AlignBottom, 1, n);
  reading->setLabelFormat(QStringLiteral("%d"));
  QValueAxis* flowAxis = axis(chart, m.units.isEmpty() ? QObject::tr("Flow") : m.units, Qt::AlignLeft, fmin, fmax);
  QValueAxis* bits = axis(chart, QObject::tr("X bits"), Qt::AlignRight, xmin, xmax);
  bits->setLabelFormat(QStringLiteral("%d"));
  for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(band), static_cast<QAbstractSeries*>(flow),
                             static_cast<QAbstractSeries*>(nominal), static_cast<QAbstractSeries*>(mean)}) {
    s->attachAxis(reading);
    s->attachAxis(flowAxis);
  }
  // The X bits share the reading axis but have their own scale on the right, so they do not
  // flatten the flow curve.
  x->attachAxis(reading);
  x->attachAxis(bits);
  return chart;
}

QChart* curveChart(const record::store::SessionRecord& session) {
  QChart* chart = bareChart(QObject::tr("Linearisation curve"));
  const auto rows = record::report::pointResults(session);
  auto* found = new QLineSeries;
  found->setName(QObject::tr("As found"));
  auto* left = new QLineSeries;
  left->setName(QObject::tr("As left"));
  found->setColor(QColor(120, 120, 120));
  left->setColor(QColor(0, 140, 60));
  // The ranges start at 0, so the origin stays in view even when the points are all on one side of
  // it.
  double lo = 0, hi = 0, ylo = 0, yhi = 0;
  // Takes the points by value and sorts its own copy by X, because a line series joins points in
  // the order they are added.
  auto add = [&](QLineSeries* s, std::vector<QPointF> pts) {
    std::sort(pts.begin(), pts.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    for (const QPointF& p : pts) {
      s->append(p);
      lo = std::min(lo, p.x()), hi = std::max(hi, p.x());
      ylo = std::min(ylo, p.y()), yhi = std::max(yhi, p.y());
    }
    s->setPointsVisible(true);
  };
  std::vector<QPointF> f, l;
  for (const auto& p : rows) {
    // Rows 0 to 4 are the positive half and later rows the negative one. Taking the magnitude
    // first makes the sign depend on the row alone: row 7 with X 4000 and Y 3900 is drawn at
    // (-4000, -3900). A point lacking either coordinate is left out.
    const double sign = p.row < 5 ? 1 : -1;
    if (p.foundX && p.foundY) f.emplace_back(sign * std::abs(*p.foundX), sign * std::abs(*p.foundY));
    if (p.leftX && p.leftY) l.emplace_back(sign * std::abs(*p.leftX), sign * std::abs(*p.leftY));
  }
  add(found, f);
  add(left, l);
  chart->addSeries(found);
  chart->addSeries(left);
  QValueAxis* xa = axis(chart, QObject::tr("X bits"), Qt::AlignBottom, lo, hi);
  QValueAxis* ya = axis(chart, QObject::tr("Y bits"), Qt::AlignLeft, ylo, yhi);
  for (QLineSeries* s : {found, left}) {
    s->attachAxis(xa);
    s->attachAxis(ya);
  }
  return chart;
}

// The view takes the chart and the window owns the view, so closing the window deletes all three;
// a kept pointer to the window or chart is invalid after that. The window also goes when its
// parent is destroyed.
QWidget* openPlotWindow(QChart* chart, const QString& title, QWidget* parent) {
  auto* w = new QWidget(parent, Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(title);
  auto* view = new QChartView(chart, w);
  view->setRenderHint(QPainter::Antialiasing);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  w->resize(720, 480);
  w->show();
  return w;
}

}  // namespace window::recordcharts
