#include "ReadingsCost.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <cmath>

#include "RigBed.h"
#include "core/Operations.h"
#include "core/SeriesPlan.h"
#include "record/report/RunBudget.h"
#include "sim/core/Meter.h"
#include "sim/core/Transmitter.h"

namespace {

using namespace benchrig;

struct ToAccepted {
  double seconds = 0;  // from the first OK to the accepted point's end
  int runs = 0;
  int counted = 0;   // readings counted, over the runs
  int settling = 0;  // readings of the waits
  std::optional<double> uFs;
  bool accepted = false;
};

// The flow stands at 0, settled; at the first OK it steps to the point and
// settles with the time constant. The operator presses SET again after a
// rejected or failed run, until a point is accepted (at most five runs).
ToAccepted toAccepted(Bed& b, const core::ReadingOptions& options) {
  b.restAtZero();
  b.inputs.options = options;
  b.inputs.options.largestN = 30;
  QElapsedTimer t;
  bool stepped = false;
  b.op.onShow = [&](const core::Message& m) {
    if (m.title != QLatin1String("SET FLOW") || stepped) return;
    stepped = true;
    t.start();
    b.sim.setFlow(kPoint);
  };
  ToAccepted r;
  while (r.runs < 5 && !r.accepted) {
    core::MatchPoint(b.station, 0);
    ++r.runs;
    const auto& op = b.recorder.session().operations.back();
    if (!op.match) break;
    r.counted += int(op.match->readings.size());
    r.settling += int(op.match->settling.size());
    r.accepted = op.match->end && op.match->end->result == core::journal::MatchResult::Accepted;
    if (r.accepted)
      if (const auto budget = record::report::matchRunBudget(*op.match, b.recorder.session().info))
        r.uFs = budget->expandedPercentFs;
  }
  r.seconds = t.isValid() ? double(t.nsecsElapsed()) / 1e9 : 0;
  b.op.onShow = {};
  return r;
}

// Seconds a reading takes on a steady flow: the span of n readings' reply
// times over n - 1.
double perReading(Bed& b, bool together, int n) {
  sim::Rig& rig = b.sim.rig();
  rig.setTimeConstant(0);
  rig.setNoise(0);
  b.sim.setFlow(kPoint);
  b.inputs.options = {};
  b.inputs.options.bothAtOnce = together;
  b.inputs.n = n;
  core::MatchPoint(b.station, 0);
  b.inputs.n = kHabitN;
  const auto& op = b.recorder.session().operations.back();
  if (!op.match || int(op.match->readings.size()) != n) return 0;
  const auto& rs = op.match->readings;
  return double(rs.front().time.msecsTo(rs.back().time)) / 1000.0 / (n - 1);
}

// A verification series of the five positive points, up and down once,
// the zero before and after, each step waiting for a steady flow: at each
// "SET FLOW" the operator turns the valve to the point (past it first, on
// the side the prompt says), and the rig settles there with its time
// constant from where its flow stood.
struct SeriesTime {
  double seconds = 0;  // from the series' start to its end
  int steps = 0;
  int readings = 0;    // counted, over the steps
  double wireS = 0;    // their wire bound
  double settleS = 0;  // the rig's: each step's flow inside its window, then steady for the observation time
  bool finished = false;
};

SeriesTime seriesTime(Bed& b, int n, double wireOfAReading) {
  b.restAtZero();
  b.inputs.n = n;
  b.inputs.options = {};
  b.inputs.options.waitSteady = true;
  b.inputs.options.observationSeconds = 2;
  SeriesTime r;
  double standing = 0;
  b.op.onShow = [&](const core::Message& m) {
    if (m.title != QLatin1String("SET FLOW")) return;
    static const QRegularExpression point(QStringLiteral(": \\+(\\d+) %, approached from (below|above)"));
    const auto found = point.match(m.prompt);
    const double nominal = found.hasMatch() ? found.captured(1).toDouble() / 100 * kFullScale : 0;
    b.sim.setFlow(nominal + (found.captured(2) == u"below" ? -0.1 : 0.1) * kFullScale);
    b.sim.setFlow(nominal);
    // Inside the window (1.0 % of full scale either side) after
    // tau ln(step / half-width), then steady over the observation time.
    const double step = std::abs(nominal - standing), halfWidth = 0.01 * kFullScale;
    r.settleS += (step > halfWidth ? kSettleS * std::log(step / halfWidth) : 0) + b.inputs.options.observationSeconds;
    standing = nominal;
  };
  const std::size_t before = b.recorder.session().operations.size();
  QElapsedTimer t;
  t.start();
  core::VerifySeries(b.station, {{0, 1, 2, 3, 4}, core::SeriesSequence::UpDown, 1});
  r.seconds = double(t.nsecsElapsed()) / 1e9;
  b.op.onShow = {};
  b.inputs.n = kHabitN;
  b.inputs.options = {};
  const auto& ops = b.recorder.session().operations;
  int completed = 0;
  for (std::size_t i = before; i < ops.size(); ++i) {
    if (!ops[i].verification || !ops[i].verification->setup.series) continue;
    ++r.steps;
    r.readings += int(ops[i].verification->readings.size());
    completed += ops[i].verification->result ? 1 : 0;
    r.finished = completed == ops[i].verification->setup.series->steps;
  }
  r.wireS = r.readings * wireOfAReading;
  return r;
}

QString row(const QString& name, const ToAccepted& r) {
  return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
      .arg(name)
      .arg(r.accepted ? QString::number(r.seconds, 'f', 1) : QStringLiteral("not accepted in %1 runs").arg(r.runs))
      .arg(r.runs)
      .arg(r.counted)
      .arg(r.settling)
      .arg(r.uFs ? QString::number(*r.uFs, 'f', 4) : QStringLiteral("-"));
}

}  // namespace

QString readingOptionsReport(bool quick) {
  Bed b;
  if (!b.ok) return QStringLiteral("reading options: not measured (%1)\n").arg(b.why);
  core::ReadingOptions off;
  core::ReadingOptions together;
  together.bothAtOnce = true;
  core::ReadingOptions steady;
  steady.waitSteady = true;
  steady.observationSeconds = 2;
  core::ReadingOptions target;
  target.targetUFs = kTargetFs;
  core::ReadingOptions all = steady;
  all.bothAtOnce = true;
  all.targetUFs = kTargetFs;

  QString out = QStringLiteral(
                    "\nreading options: the +20 % point (window 285..315 ltr/min) after a step from 0 with a time "
                    "constant of %1 s, noise ±%2 ltr/min; target U %3 % FS (the operator's habit without it: N = %4; "
                    "the steady wait observes 2 s)\n\n"
                    "| options | OK to accepted, s | runs | readings counted | settling readings | U, % FS |\n"
                    "|---|---|---|---|---|---|\n")
                    .arg(kSettleS)
                    .arg(kNoise)
                    .arg(kTargetFs)
                    .arg(kHabitN);
  for (const auto& [name, options] : {std::pair{QStringLiteral("all off"), off},
                                      std::pair{QStringLiteral("both at once"), together},
                                      std::pair{QStringLiteral("wait for a steady flow"), steady},
                                      std::pair{QStringLiteral("N from the target"), target},
                                      std::pair{QStringLiteral("all three"), all}})
    out += row(name, toAccepted(b, options));

  const int n = quick ? 10 : 30;
  const double seq = perReading(b, false, n), both = perReading(b, true, n);
  // The wire's time of one reading: the meter's "T" and its reply line
  // with CR LF at 9600 baud, the transmitter's "!M" CR, its echo and its
  // reply at 2400 baud.
  const double meterWire = double(1 + sim::Meter::formatLine(kPoint).size() + 2) * 10 / 9600;
  const double txWire = double(3 + 3 + sim::Transmitter::measureHeader().size() + 6 + 1) * 10 / 2400;
  out += QStringLiteral(
             "\none reading (%1 readings on a steady flow): one after the other %2 ms (wire bound %3 ms, the sum "
             "of both exchanges), both at once %4 ms (wire bound %5 ms, the longer exchange)\n")
             .arg(n)
             .arg(seq * 1000, 0, 'f', 1)
             .arg((meterWire + txWire) * 1000, 0, 'f', 1)
             .arg(both * 1000, 0, 'f', 1)
             .arg(std::max(meterWire, txWire) * 1000, 0, 'f', 1);

  const int seriesN = quick ? 3 : 10;
  const SeriesTime series = seriesTime(b, seriesN, meterWire + txWire);
  out += QStringLiteral(
             "\nverification series: +20 % to +100 % up and down once, the zero before and after (%1 steps, %2), %3 "
             "readings a step with the wait for a steady flow (observation 2 s, time constant %4 s): %5 s; the "
             "bound %6 s = its %7 readings' wire time %8 s + the rig's settling %9 s (each step's flow into its "
             "window from the last point, tau ln(step / half-width), then steady for the observation time); ratio "
             "%10\n")
             .arg(series.steps)
             .arg(series.finished ? QStringLiteral("finished") : QStringLiteral("NOT finished"))
             .arg(seriesN)
             .arg(kSettleS)
             .arg(series.seconds, 0, 'f', 1)
             .arg(series.wireS + series.settleS, 0, 'f', 1)
             .arg(series.readings)
             .arg(series.wireS, 0, 'f', 1)
             .arg(series.settleS, 0, 'f', 1)
             .arg(series.wireS + series.settleS > 0 ? series.seconds / (series.wireS + series.settleS) : 0, 0, 'f', 2);
  return out;
}
