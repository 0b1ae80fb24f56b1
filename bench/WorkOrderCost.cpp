#include "WorkOrderCost.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <vector>

#include "RigBed.h"
#include "core/Operations.h"
#include "core/PointReadings.h"
#include "core/SeriesPlan.h"
#include "record/report/RunBudget.h"
#include "sim/core/Meter.h"
#include "sim/core/Transmitter.h"

namespace {

using namespace benchrig;

// Reachable at every point: the reference alone gives 0.2 % of full scale
// at full scale.
constexpr double kWorkTargetFs = 0.25;
// The flow counts as settled once within this fraction of the point's u of
// its final value.
constexpr double kSettledFraction = 0.1;
constexpr int kMostRuns = 5;  // SET pressed again after a rejected run, at most so often

// What the operator set at each OK: the rig's true flow then and the flow
// set, on the clock the readings are stamped with.
struct Setting {
  qint64 ms = 0;
  double from = 0, to = 0;
};

double trueFlowAt(const std::vector<Setting>& settings, qint64 ms) {
  const Setting* last = nullptr;
  for (const Setting& s : settings)
    if (s.ms <= ms) last = &s;
  if (!last) return 0;
  return last->to + (last->from - last->to) * std::exp(-double(ms - last->ms) / 1000.0 / kSettleS);
}

// One point of the work order as it ended.
struct Point {
  QString name;
  bool accepted = false;
  int runs = 0;
  int counted = 0, settling = 0;  // of its last run
  double nominal = 0, standing = 0;  // its flow, and the last point's (the minimum's step)
  std::optional<double> biasU;  // mean (true - settled flow) over the counted readings, in its u_c
  double floorU = 0;            // its u without the scatter, flow units
  int fewest = 0;               // readings that reach the target on the settled flow
  std::optional<double> uFs;    // U, % FS
};

struct WorkOrder {
  double seconds = 0;
  std::vector<Point> points;
  QStringList problems;
};

// The counted readings' reference flows and times, and the point's setup,
// as a match run the budget is made of.
record::store::MatchRun runOf(const core::journal::MatchSetup& setup, const std::vector<core::journal::Reading>& rs) {
  record::store::MatchRun run;
  run.setup = setup;
  for (const core::journal::Reading& r : rs)
    run.readings.push_back({r.index, r.time, r.meterField, r.flow, r.yBits, r.xBits, r.transmitterReply,
                            r.meterReplyMs, r.transmitterReplyMs});
  return run;
}

void judge(Point& p, const core::journal::MatchSetup& setup, const std::vector<core::journal::Reading>& rs,
           const std::vector<Setting>& settings, const record::store::SessionInfo& info) {
  if (rs.empty()) return;
  const auto budget = record::report::matchRunBudget(runOf(setup, rs), info);
  if (budget) p.uFs = budget->expandedPercentFs;
  // The meter's sample is taken as its reply comes, before the reading's
  // stamp (the transmitter's reply).
  double bias = 0;
  for (const core::journal::Reading& r : rs) {
    const double beforeStamp = r.meterReplyMs && r.transmitterReplyMs ? *r.transmitterReplyMs - *r.meterReplyMs : 0;
    bias += trueFlowAt(settings, r.time.toMSecsSinceEpoch() - qint64(beforeStamp)) - p.nominal;
  }
  bias /= double(rs.size());
  if (budget && budget->budget.combined && *budget->budget.combined > 0) p.biasU = std::fabs(bias) / *budget->budget.combined;
  // Without the scatter: the last reading at the window's edge, its X bits
  // at the table's nominal scale, three times over (as the gate asks it);
  // the minimum is the point's, whatever the run.
  core::journal::Reading settled = rs.back();
  settled.flow = setup.upperLimit;
  settled.xBits = setup.upperLimit / setup.fullScale * 25000;
  const std::vector<core::journal::Reading> same(3, settled);
  if (const auto floor = record::report::matchRunBudget(runOf(setup, same), info); floor && floor->budget.combined)
    p.floorU = *floor->budget.combined;
  // The fewest readings on the settled flow: two readings whose
  // differences give the rig's scatter (each instrument's noise uniform).
  std::vector<core::journal::Reading> two(2, settled);
  for (auto& r : two) r.flow = p.nominal, r.xBits = p.nominal / setup.fullScale * 25000;
  const double d = kNoise * std::sqrt(2.0 / 3.0) / std::sqrt(2.0);
  two[0].flow -= d;
  two[1].flow += d;
  const auto fewest = record::report::readingsForTarget(runOf(setup, two), info, kWorkTargetFs, 500);
  p.fewest = fewest.n.value_or(0);
}

QString pointName(const QString& stage, const core::journal::MatchSetup& s) {
  const QString flow = s.percent == 0 ? QStringLiteral("zero") : QStringLiteral("%1%2 %").arg(s.percent > 0 ? "+" : "").arg(s.percent);
  return stage + QLatin1Char(' ') + flow;
}

// The work order of the README on the rig with settling and noise:
// Read settings, the zero and the five points verified as found, ZERO 7K4
// (the operator shuts the valve and waits for the flow at rest first),
// the five points matched (SET again after a rejected run), the five
// verified as left, and a series up and down with the zero before and
// after. At each "SET FLOW" the operator sets the middle of the window
// (past it first on the side a series step says).
WorkOrder workOrder(Bed& b, const core::ReadingOptions& options, int n) {
  WorkOrder w;
  b.sim.resetTransmitter();
  sim::Rig& rig = b.sim.rig();
  b.restAtZero();
  b.inputs.options = options;
  b.inputs.options.largestN = 50;
  b.inputs.n = n;

  std::vector<Setting> settings{{QDateTime::currentMSecsSinceEpoch(), 0, 0}};
  QElapsedTimer t;
  double excluded = 0;  // the operator's own wait for the flow at rest
  static const QRegularExpression window(QStringLiteral("between (-?[0-9.]+) .*and  (-?[0-9.]+)"));
  static const QRegularExpression approach(QStringLiteral("approached from (below|above)"));
  b.op.onShow = [&](const core::Message& m) {
    if (m.title != QLatin1String("SET FLOW")) {
      if (m.title != QLatin1String("DEVICE ZEROED")) w.problems << m.title;
      return;
    }
    if (!t.isValid()) t.start();
    const auto found = window.match(m.prompt);
    const double nominal = (found.captured(1).toDouble() + found.captured(2).toDouble()) / 2;
    const auto side = approach.match(m.prompt);
    if (side.hasMatch()) b.sim.setFlow(nominal + (side.captured(1) == u"below" ? -0.1 : 0.1) * kFullScale);
    settings.push_back({QDateTime::currentMSecsSinceEpoch(), rig.trueFlow(), nominal});
    b.sim.setFlow(nominal);
  };

  const std::size_t before = b.recorder.session().operations.size();
  core::ReadSettings(b.station);
  for (int row : {comms::tx::LinearTable::kZeroRow, 0, 1, 2, 3, 4}) core::VerifyPoint(b.station, row);
  // At rest within the settled fraction of the zero's u (about 0.03 ltr/min).
  const double rest = rig.trueFlow();
  b.sim.setFlow(0);
  settings.push_back({QDateTime::currentMSecsSinceEpoch(), rest, 0});
  const double restS = std::fabs(rest) > 0.003 ? kSettleS * std::log(std::fabs(rest) / 0.003) : 0;
  QThread::msleep(qint64(restS * 1000));
  excluded += restS;
  core::Zero(b.station);
  for (int row = 0; row < 5; ++row)
    for (int run = 0; run < kMostRuns; ++run) {
      core::MatchPoint(b.station, row);
      const auto& op = b.recorder.session().operations.back();
      if (!op.match || (op.match->end && op.match->end->result == core::journal::MatchResult::Accepted)) break;
    }
  for (int row = 0; row < 5; ++row) core::VerifyPoint(b.station, row);
  core::VerifySeries(b.station, {{0, 1, 2, 3, 4}, core::SeriesSequence::UpDown, 1});
  w.seconds = t.isValid() ? double(t.nsecsElapsed()) / 1e9 - excluded : 0;
  b.op.onShow = {};
  b.inputs.n = kHabitN;
  b.inputs.options = {};

  // Each point's last run; the minimum's step from the point before it
  // (the flow at rest after the zero).
  const auto& ops = b.recorder.session().operations;
  const auto& info = b.recorder.session().info;
  double standing = 0;
  bool asLeft = false;
  for (std::size_t i = before; i < ops.size(); ++i) {
    const auto& op = ops[i];
    if (!op.match && !op.verification) {
      if (op.kind == core::journal::Operation::Zero) standing = 0, asLeft = true;
      continue;
    }
    Point p;
    std::vector<core::journal::Reading> rs;
    core::journal::MatchSetup setup;
    if (op.match) {
      setup = op.match->setup;
      for (const auto& r : op.match->readings)
        rs.push_back({r.index, r.time, r.meterField, r.flow, r.yBits, r.xBits, r.transmitterReply, r.meterReplyMs,
                      r.transmitterReplyMs});
      p.accepted = op.match->end && op.match->end->result == core::journal::MatchResult::Accepted;
      p.settling = int(op.match->settling.size());
      p.name = pointName(QStringLiteral("match"), setup);
    } else {
      setup = op.verification->setup.point;
      for (const auto& r : op.verification->readings) rs.push_back(r.reading);
      p.accepted = op.verification->result.has_value();
      p.settling = int(op.verification->settling.size());
      const auto& step = op.verification->setup.series;
      p.name = pointName(step ? QStringLiteral("series %1/%2").arg(step->step).arg(step->steps)
                              : asLeft ? QStringLiteral("as left") : QStringLiteral("as found"),
                         setup);
    }
    p.counted = int(rs.size());
    p.nominal = (setup.lowerLimit + setup.upperLimit) / 2;
    // A match run again after a rejection is the same point.
    if (op.match && !w.points.empty() && w.points.back().name == p.name && !w.points.back().accepted) {
      p.runs = w.points.back().runs + 1;
      p.standing = w.points.back().standing;
      w.points.back() = p;
    } else {
      p.runs = 1;
      p.standing = standing;
      w.points.push_back(p);
    }
    judge(w.points.back(), setup, rs, settings, info);
    standing = p.nominal;
  }
  return w;
}

// The rig's minimum for one point: the flow from the last point's to
// within the settled fraction of u of its own, then the fewest readings at
// the wire's time of a reading (both asked at once: the longer exchange).
double minimumOf(const Point& p, double wireOfAReading) {
  const double step = std::fabs(p.nominal - p.standing), limit = kSettledFraction * p.floorU;
  return (limit > 0 && step > limit ? kSettleS * std::log(step / limit) : 0) + p.fewest * wireOfAReading;
}

}  // namespace

QString workOrderReport(bool quick) {
  Bed b;
  if (!b.ok) return QStringLiteral("work order: not measured (%1)\n").arg(b.why);
  const int n = quick ? 10 : kHabitN;
  const double meterWire = double(1 + sim::Meter::formatLine(kPoint).size() + 2) * 10 / 9600;
  const double txWire = double(3 + 3 + sim::Transmitter::measureHeader().size() + 6 + 1) * 10 / 2400;
  const double wireOfAReading = std::max(meterWire, txWire);

  core::ReadingOptions off;
  core::ReadingOptions steady;
  steady.waitSteady = true;
  steady.observationSeconds = 2;
  core::ReadingOptions target;
  target.targetUFs = kWorkTargetFs;
  core::ReadingOptions gate;
  gate.steadyGate = true;
  core::ReadingOptions gateTarget = gate;
  gateTarget.targetUFs = kWorkTargetFs;
  core::ReadingOptions all = gateTarget;
  all.bothAtOnce = true;
  const std::vector<std::pair<QString, core::ReadingOptions>> rows{
      {QStringLiteral("all off"), off},
      {QStringLiteral("wait for a steady flow, observed 2 s"), steady},
      {QStringLiteral("N from the target"), target},
      {QStringLiteral("the steady-flow gate"), gate},
      {QStringLiteral("the gate and N from the target"), gateTarget},
      {QStringLiteral("the gate, N from the target, both at once"), all}};

  QString out = QStringLiteral(
                    "\nwork order: Read settings; the zero and +20 to +100 % verified as found; ZERO 7K4; +20 to "
                    "+100 % matched; verified as left; a series up and down with the zero before and after. The rig "
                    "settles with a time constant of %1 s, noise ±%2 ltr/min on each instrument, the reference 0.2 % "
                    "of reading (k = 2); target U %3 % FS; without a target N = %4. Time from the first OK to the "
                    "last reading's operation (the operator's wait for the flow at rest before the zero left out). "
                    "The minimum: each point's flow from the last point's to within %5 of its u (without the scatter) "
                    "of its own, tau ln(step / (%5 u)), then the fewest readings reaching the target at %6 ms a "
                    "reading (the longer exchange); the exchanges that are not readings are not in it. Bias: the mean "
                    "over the counted readings of the rig's noise-free flow less its settled flow, in units of the "
                    "point's u_c.\n\n"
                    "| options | work order, s | minimum, s | ratio | points accepted | runs | readings counted | "
                    "settling readings | largest bias, u | points above 0.1 u |\n"
                    "|---|---|---|---|---|---|---|---|---|---|\n")
                    .arg(kSettleS)
                    .arg(kNoise)
                    .arg(kWorkTargetFs)
                    .arg(n)
                    .arg(kSettledFraction)
                    .arg(wireOfAReading * 1000, 0, 'f', 1);
  QString details;
  for (const auto& [name, options] : rows) {
    std::fprintf(stderr, "vkr-bench: the work order, %s...\n", qPrintable(name));
    const WorkOrder w = workOrder(b, options, n);
    double minS = 0, largest = 0;
    int accepted = 0, runs = 0, counted = 0, settling = 0, above = 0;
    for (const Point& p : w.points) {
      minS += minimumOf(p, wireOfAReading);
      accepted += p.accepted ? 1 : 0;
      runs += p.runs;
      counted += p.counted;
      settling += p.settling;
      if (p.biasU) largest = std::max(largest, *p.biasU);
      above += p.biasU && *p.biasU > 0.1 ? 1 : 0;
    }
    out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 of %6 | %7 | %8 | %9 | %10 | %11 |\n")
               .arg(name)
               .arg(w.seconds, 0, 'f', 1)
               .arg(minS, 0, 'f', 1)
               .arg(minS > 0 ? w.seconds / minS : 0, 0, 'f', 2)
               .arg(accepted)
               .arg(w.points.size())
               .arg(runs)
               .arg(counted)
               .arg(settling)
               .arg(largest, 0, 'f', 3)
               .arg(above);
    details += QStringLiteral("\n%1, each point: bias in u / U % FS / readings counted (settling) / runs / minimum s\n")
                   .arg(name);
    for (const Point& p : w.points)
      details += QStringLiteral("  %1: %2 / %3 / %4 (%5) / %6 / %7%8\n")
                     .arg(p.name)
                     .arg(p.biasU ? QString::number(*p.biasU, 'f', 3) : QStringLiteral("-"))
                     .arg(p.uFs ? QString::number(*p.uFs, 'f', 4) : QStringLiteral("-"))
                     .arg(p.counted)
                     .arg(p.settling)
                     .arg(p.runs)
                     .arg(minimumOf(p, wireOfAReading), 0, 'f', 1)
                     .arg(p.accepted ? QString() : QStringLiteral(" NOT accepted"));
    if (!w.problems.isEmpty()) details += QStringLiteral("  messages: ") + w.problems.join(QStringLiteral(", ")) + u'\n';
  }
  return out + details;
}
