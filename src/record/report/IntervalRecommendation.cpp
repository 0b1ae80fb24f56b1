/*
 * Recommends a calibration interval in two independent ways and words both for a person. For one
 * serial it walks the sessions in time order, pairs each as-found error with the as-left error
 * before it, fits a drift to those pairs and finds when the error would reach the permissible one.
 * For the whole record it counts how often a transmitter came back in tolerance and tests that
 * share against a target. The text functions only format the result, and an empty optional in it
 * stands for a step that lacked data.
 */
#include "record/report/IntervalRecommendation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "link/RegisterTable.h"
#include "record/report/PointResults.h"
#include "record/report/VerificationBudget.h"

namespace record::report {

namespace {

// A double, so that dividing milliseconds by it keeps fractions of a day.
constexpr double kMsADay = 86400000.0;

// An as-found or as-left verification of a point: its error, the
// standard uncertainty of it (none without U) and when it was taken.
struct Found {
  double error = 0;
  double mpe = 0;
  // At k = 1, in the same % of full scale as the error.
  std::optional<double> u;
  QDateTime at;
};

// The standard uncertainty is U divided by the k it was stated with: U = 0.05 with k = 2 gives
// 0.025. Without U or a positive k it stays empty; the error is still kept, but recommendInterval
// makes no drift from it. A run without readings is refused because the first reading gives the
// time.
std::optional<Found> found(const store::VerificationRun* run, const std::optional<ErrorStatement>& s) {
  if (!run || !s || run->readings.empty()) return std::nullopt;
  Found f;
  f.error = s->errorFs;
  f.mpe = s->mpe;
  if (s->expandedFs && s->budget.k && *s->budget.k > 0) f.u = *s->expandedFs / *s->budget.k;
  f.at = run->readings.front().reading.time;
  return f;
}

// The pointers refer into `record`, which must outlive them and not be resized meanwhile. An empty
// serial matches nothing, so transmitters of unknown identity are not joined into one history.
// Sessions with equal start times keep their order in the record.
std::vector<const store::SessionRecord*> ofSerial(const std::vector<store::SessionRecord>& record,
                                                  const QString& serial) {
  std::vector<const store::SessionRecord*> out;
  for (const store::SessionRecord& s : record)
    if (!serial.isEmpty() && s.info.identity.serial == serial) out.push_back(&s);
  std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->info.start < b->info.start; });
  return out;
}

// Whether every point the session verified as found was within its
// permissible error; none when it verified none as found.
std::optional<bool> foundInTolerance(const store::SessionRecord& s) {
  // Empty until the first as-found point, then true until a point fails and false from there on.
  // An error exactly at the limit counts as within it: 0.1 against an MPE of 0.1 passes.
  std::optional<bool> in;
  for (int row = 0; row < 10; ++row) {
    const PointConformity c = pointConformity(s, row);
    if (!c.asFound) continue;
    in = in.value_or(true) && std::abs(c.asFound->errorFs) <= c.asFound->mpe;
  }
  return in;
}

// Rounds halves up to whole days: 364.5 gives 365.
QString days(double d) { return QString::number(std::floor(d + 0.5), 'f', 0); }

}  // namespace

IntervalRecommendation recommendInterval(const std::vector<store::SessionRecord>& record, const QString& serial,
                                         double target, double confidence) {
  IntervalRecommendation r;
  r.serial = serial;
  const std::vector<const store::SessionRecord*> history = ofSerial(record, serial);
  r.sessions = int(history.size());
  for (int row = 0; row < 10; ++row) {
    PointInterval p;
    p.label = comms::tx::LinearTable::rowCaption(row);
    // Carried from session to session, so an as-found run is compared with the latest as-left run
    // even if sessions without one lie between.
    std::optional<Found> left;
    bool any = false;
    for (const store::SessionRecord* s : history) {
      const PointConformity c = pointConformity(*s, row);
      // The as-found run must be used before this session's as-left run replaces `left`; the other
      // way round the drift would be taken within one session, not since the previous one. Left at
      // 0.02 with u 0.03, then found at 0.05 with u 0.04 after 365 days, gives 365 days, a change
      // of 0.03 and a combined u of 0.05.
      const std::optional<Found> f = found(c.asFoundRun, c.asFound);
      if (f && left && f->u && left->u)
        p.drifts.push_back({left->at.msecsTo(f->at) / kMsADay, f->error - left->error,
                            std::sqrt(*f->u * *f->u + *left->u * *left->u)});
      if (const std::optional<Found> l = found(c.asLeftRun, c.asLeft)) {
        left = l;
        any = true;
      }
    }
    // `any` is set together with `left`, so past this line `left` holds a value and can be
    // dereferenced. A row never verified as left is dropped from the result.
    if (!any) continue;
    p.mpe = left->mpe;
    p.leftError = left->error;
    p.uLeft = left->u;
    p.fit = intervals::fitDrift(p.drifts);
    // Needs both a fitted drift and the uncertainty of the starting error; without either the
    // crossing stays empty.
    if (p.fit && p.uLeft) p.crossing = intervals::crossing(*p.fit, *p.leftError, *p.uLeft, p.mpe);
    r.points.push_back(std::move(p));
  }

  // Every transmitter of the record: each as-found calibration after an
  // earlier session of the same serial is one trial at the time between.
  std::map<QString, bool> serials;
  // The map serves as a set: each serial once, in sorted order, with the bool unused.
  for (const store::SessionRecord& s : record)
    if (!s.info.identity.serial.isEmpty()) serials[s.info.identity.serial] = true;
  PopulationInterval pop;
  pop.target = target;
  pop.confidence = confidence;
  double total = 0;
  for (const auto& [one, unused] : serials) {
    const std::vector<const store::SessionRecord*> h = ofSerial(record, one);
    // Starts at the second session because the first has no earlier one to measure from. A session
    // that verified nothing as found is no trial, yet it still serves as the start of the next
    // session's interval.
    for (std::size_t i = 1; i < h.size(); ++i) {
      const std::optional<bool> in = foundInTolerance(*h[i]);
      if (!in) continue;
      ++pop.calibrations;
      pop.inTolerance += *in ? 1 : 0;
      total += h[i - 1]->info.start.msecsTo(h[i]->info.start) / kMsADay;
    }
  }
  // Guards the division, and leaves the population empty when there was no trial. Trials after 300
  // and 400 days give a mean interval of 350.
  if (pop.calibrations > 0) {
    pop.intervalDays = total / pop.calibrations;
    pop.test = intervals::intervalTest(pop.inTolerance, pop.calibrations, pop.intervalDays, target, confidence);
    r.population = pop;
  }
  return r;
}

QStringList driftLines(const IntervalRecommendation& r) {
  QStringList out;
  out << QStringLiteral("Variables method, the drift of the as-found error (linear drift from each as-left error, "
                        "fitted by weighted least squares; the interval ends where the predicted error plus its "
                        "U (k = 2) reaches the permissible error):");
  if (r.points.empty()) out << QStringLiteral("  no point verified as left");
  for (const PointInterval& p : r.points) {
    QString line = QStringLiteral("  %1: ").arg(p.label);
    // Two reasons for having no fit are told apart: no pair of runs to take a drift from, or pairs
    // from which fitDrift gave no result.
    if (!p.fit) {
      line += p.drifts.empty() ? QStringLiteral("no drift known yet (a point verified as left, then found again, "
                                                "each with its U, is needed)")
                               : QStringLiteral("no drift could be fitted");
    } else {
      // The fit's rate is per day, as the drifts are in days, and is shown per year: 0.0001 % FS a
      // day reads 0.0365. leftError can be dereferenced because recommendInterval sets it for each
      // point it keeps.
      line += QStringLiteral("drift %1 ± %2 % FS a year over %3 intervals, left at %4 % FS; ")
                  .arg(p.fit->rate * 365.25, 0, 'f', 4)
                  .arg(p.fit->uRate * 365.25, 0, 'f', 4)
                  .arg(p.fit->intervals)
                  .arg(*p.leftError, 0, 'f', 4);
      // The interval quoted is the one with U included. The prediction alone may have no crossing
      // even when that one exists, so it is checked separately below.
      if (!p.crossing || !p.crossing->withUncertaintyDays)
        line += QStringLiteral("the MPE of %1 % FS is not reached within 10 years").arg(p.mpe, 0, 'f', 3);
      else
        line += QStringLiteral("interval %1 days (the prediction alone reaches the MPE of %2 % FS after %3)")
                    .arg(days(*p.crossing->withUncertaintyDays))
                    .arg(p.mpe, 0, 'f', 3)
                    .arg(p.crossing->predictionDays
                             ? QStringLiteral("%1 ± %2 days")
                                   .arg(days(*p.crossing->predictionDays))
                                   .arg(days(p.crossing->uPredictionDays.value_or(0)))
                             : QStringLiteral("more than 10 years"));
    }
    out << line;
  }
  return out;
}

QStringList intervalLines(const IntervalRecommendation& r) {
  QStringList out;
  out << QStringLiteral("Calibration interval for transmitter %1 (%2 sessions in the record); a recommendation "
                        "for the lab, not stated on its certificates.")
             .arg(r.serial)
             .arg(r.sessions);
  out << driftLines(r);
  out << QStringLiteral("Attribute method, the interval test (RP-1 method A3) over every transmitter of the record "
                        "as one population (exponential reliability model, chi-square limits of the failure rate):");
  if (!r.population) {
    out << QStringLiteral("  no calibration found as received after an earlier one yet");
  } else {
    // Confidence is shown as a percentage and the target as a fraction, so 0.95 reads "95 %" in
    // the one and "0.95" in the other. A passing test repeats the mean interval observed;
    // otherwise the test's own recommended days are shown.
    const PopulationInterval& p = *r.population;
    out << QStringLiteral("  %1 of %2 found in tolerance at a mean interval of %3 days: observed reliability %4, "
                          "limits %5 to %6 at %7 % confidence, target %8: %9")
               .arg(p.inTolerance)
               .arg(p.calibrations)
               .arg(days(p.intervalDays))
               .arg(p.test.observed, 0, 'f', 3)
               .arg(p.test.lower, 0, 'f', 3)
               .arg(p.test.upper, 0, 'f', 3)
               .arg(p.confidence * 100, 0, 'g', 4)
               .arg(p.target, 0, 'g', 4)
               .arg(p.test.passes ? QStringLiteral("the interval passes, keep %1 days").arg(days(p.intervalDays))
                                  : QStringLiteral("change the interval to %1 days").arg(days(p.test.recommendedDays)));
  }
  return out;
}

}  // namespace record::report
