#include "core/PointReadings.h"

#include <QDateTime>
#include <algorithm>
#include <cstdlib>

#include "common/Numbers.h"
#include "core/Inputs.h"
#include "core/ReferenceReading.h"
#include "link/MeterReply.h"
#include "link/TransmitterCommands.h"
#include "metrology/Steadiness.h"
#include "metrology/SteadyGate.h"

namespace core {

using comms::tx::LinearTable;

namespace {

using Field = Model::Field;

const QString kCRLF = QStringLiteral("\r\n");
constexpr size_t kSettlingTracePoints = 400;
// The settling may bias a counted reading by this fraction of the point's
// u at most (k = 2 for u from an expanded uncertainty).
constexpr double kFraction = 0.1, kK = 2;

// The x1000 step: the reading times 1000, brought to the field's 8
// characters. A short text is padded with blanks, never zeros, because the
// caption is read back as the reading's flow and zeros behind a whole
// number ("12345" from 12.345) would multiply it.
QString timesThousand(const QString& caption) {
  const QString text = common::num::General(common::num::LeadingNumber(caption) * 1000);
  if (text.size() >= 8) return text.left(8);
  return text.leftJustified(8, QLatin1Char(' '));
}

QString corruptMeasurementText(const QString& reply) {
  return QStringLiteral(
             "The VKR7K4 sent \"%1\" for its X bits, which is not a whole number.\n"
             "The readings stopped here; nothing was written to the transmitter.\n")
             .arg(comms::tx::ReadableReply(reply)) +
         Station::junkDiscardedText();
}

}  // namespace

PointReadings::PointReadings(Station& station, Station::Run& run, int row, Captions captions)
    : s_(station), run_(run), row_(row), negative_(LinearTable::isNegativeRow(row)), captions_(captions) {}

bool PointReadings::refusedBeforeThePrompt(const QString& title, const QString& doing) {
  const IInputs& in = s_.inputs();
  const QString fs = s_.model().text(Field::DisplayHigh);
  fsLead_ = common::num::LeadingNumber(fs);
  const std::optional<double> fsStrict = common::num::StrictNumber(fs);
  QString why;
  if (!fsStrict || *fsStrict == 0 || fsLead_ == 0)
    why = QStringLiteral("The full scale flow (Display High) is empty, not a number or zero.") + kCRLF + kCRLF +
          QStringLiteral(
              "Please read the 7K4 settings with 'Get 7K4 Settings' on the '7K4 Settings' tab "
              "before %1.")
              .arg(doing);
  else if (in.readingsRow() < 0)
    why = QStringLiteral("Please choose the Number of Readings to Average before %1.").arg(doing);
  else if (in.toleranceRow() < 0)
    why = QStringLiteral("Please choose a Flow Tollerence (FSD) before %1.").arg(doing);
  if (why.isEmpty()) {
    fsStrict_ = *fsStrict;
    return false;
  }
  s_.tell(why, title);
  run_.setOutcome(journal::Outcome::Refused);
  return true;
}

bool PointReadings::operatorSetsTheFlow(const QString& lead) {
  const int p = std::abs(LinearTable::rowPercent(row_));  // the window is set on the magnitudes
  const double t = common::num::LeadingNumber(s_.inputs().toleranceText().left(3));
  lowerLimit_ = (p / 100.0) * fsLead_ - fsStrict_ * (t / 100.0);
  upperLimit_ = (p / 100.0) * fsLead_ + fsStrict_ * (t / 100.0);
  if (negative_) {
    lowerLimit_ = -lowerLimit_;
    upperLimit_ = -upperLimit_;
  }
  const QString units = s_.model().text(Field::DisplayUnit);
  const bool go =
      s_.ask((lead.isEmpty() ? QString() : lead + QStringLiteral("\n\n")) + QStringLiteral("Please set a flow between ") +
                 common::num::General(lowerLimit_) + QLatin1Char(' ') + units + QStringLiteral("  and  ") +
                 common::num::General(upperLimit_) + QLatin1Char(' ') + units,
             QStringLiteral("SET FLOW"));
  if (!go) run_.setOutcome(journal::Outcome::Refused);
  return go;
}

int PointReadings::fixTheReadings() {
  options_ = s_.inputs().readingOptions();
  n_ = s_.inputs().readingsRow() + 1;
  // With a target the list's largest N bounds the readings; the estimate
  // after the first few fixes how many (estimateTheReadings).
  if (options_.targetUFs && n_ >= 1) n_ = std::max(n_, options_.largestN);
  bound_ = n_;
  if (n_ < 1) {
    n_ = 0;
    run_.setOutcome(journal::Outcome::Refused);
  }
  return n_;
}

journal::MatchSetup PointReadings::setup() const {
  const IInputs& in = s_.inputs();
  return {
      row_,
      LinearTable::rowPercent(row_),
      lowerLimit_,
      upperLimit_,
      n_,
      in.toleranceText(),
      fsStrict_,
      s_.model().text(Field::DisplayUnit),
      in.timesThousand(),
      options_.targetUFs,
  };
}

double PointReadings::shown(const std::optional<Model::Field>& f, double value) {
  if (!f) return value;
  setCaption(*f, common::num::General(value));
  return common::num::LeadingNumber(caption(*f));
}

double PointReadings::flowOf(const QString& field) const {
  // The x1000 step as a counted reading takes it.
  return common::num::LeadingNumber(s_.inputs().timesThousand() ? timesThousand(field) : field);
}

Model::Settling PointReadings::settlingShown() const {
  Model::Settling shown;
  shown.active = true;
  shown.lower = lowerLimit_;
  shown.upper = upperLimit_;
  return shown;
}

void PointReadings::addToTheTrace(Model::Settling& shown, double flow, const QString& units) {
  if (shown.trace.size() >= kSettlingTracePoints) shown.trace.erase(shown.trace.begin());
  shown.trace.push_back(flow);
  shown.flow = common::num::General(flow) + (units.isEmpty() ? QString() : QLatin1Char(' ') + units);
}

PointReadings::Result PointReadings::waitForSteadyFlow() {
  Model& m = s_.model();
  metrology::SettlingJudge judge({lowerLimit_, upperLimit_, options_.observationSeconds, options_.sdLimit, options_.driftLimit});
  const QString units = m.text(Field::DisplayUnit);
  Model::Settling shown = settlingShown();
  const qint64 startNs = s_.nowNs();
  const auto done = [&](Result r) {
    m.setSettling({});
    return r;
  };
  m.setText(captions_.counter, QStringLiteral("Settling >"));
  for (int i = 1;; ++i) {
    const qint64 readingNs = s_.nowNs();
    const std::optional<QString> field = TakeReferenceReading(s_, negative_);
    if (!field) return done(exchangeFailed());
    const double seconds = double(s_.nowNs() - startNs) / 1e9;
    const double flow = flowOf(*field);
    setCaption(captions_.flow, *field);
    s_.journal().settlingReading({i, seconds, *field, flow});
    const metrology::SettlingState st = judge.add(seconds, flow);
    addToTheTrace(shown, flow, units);
    shown.state =
        QStringLiteral("s %1 (limit %2), drift %3 (limit %4) over %5 s; %6 s left")
            .arg(QString::number(st.sd, 'g', 3), QString::number(st.sdLimit, 'g', 3), QString::number(st.drift, 'g', 3),
                 QString::number(st.driftLimit, 'g', 3), common::num::General(options_.observationSeconds),
                 QString::number(std::max(0.0, options_.timeoutSeconds - seconds), 'f', 0));
    if (!st.inside) shown.state = QStringLiteral("outside the window; ") + shown.state;
    m.setSettling(shown);
    if (const Result r = abortedAfterTheReading(); r != Result::Taken) return done(r);
    if (st.steady) return done(Result::Taken);
    if (seconds >= options_.timeoutSeconds) {
      s_.tell(QStringLiteral("The flow did not settle within %1 s, so no reading was counted. %2\n"
                             "Nothing was written to the transmitter.")
                  .arg(common::num::General(options_.timeoutSeconds), judge.whatIsNotSteady(units)),
              QStringLiteral("FLOW NOT STEADY!"));
      s_.knowledge().keepReply(comms::kBadCommsReading);
      run_.setOutcome(journal::Outcome::NotSteady);
      return done(Result::Failed);
    }
    s_.pause(readingNs + qint64(options_.paceSeconds * 1e9));
  }
}

PointReadings::Result PointReadings::take(int i) {
  if (i == 1 && options_.steadyGate) return takeUntilSettled();
  if (i == 1 && options_.waitSteady)
    if (const Result r = waitForSteadyFlow(); r != Result::Taken) return r;
  Pending p;
  if (const Result r = exchange(i, p); r != Result::Taken) return r;
  if (const Result r = count(p); r != Result::Taken) return r;
  if (const Result r = abortedAfterTheReading(); r != Result::Taken) return r;
  return afterCounting();
}

PointReadings::Result PointReadings::exchange(int i, Pending& p) {
  Model& m = s_.model();
  m.setText(captions_.counter, QStringLiteral("Rdg (%1 of %2) >").arg(i).arg(n_));
  const qint64 startNs = s_.nowNs();
  const auto msSince = [startNs](qint64 ns) { return double(ns - startNs) / 1e6; };
  std::optional<double> meterMs, transmitterMs;
  QString transmitterReply;
  std::optional<QString> field;
  if (options_.bothAtOnce) {
    // The same two requests, written together; the meter's silence is
    // judged first, as when it is asked first.
    comms::PairedExchange meterSide{&s_.meter(), comms::meter::kRequest, 1, 1, {}, -1, -1};
    comms::PairedExchange transmitterSide{&s_.transmitter(), comms::tx::MeasureCommand(), 2, 2, {}, -1, -1};
    s_.exchangeTogether(meterSide, transmitterSide);
    field = ReferenceField(s_, meterSide.result, negative_);
    if (field) {
      meterMs = msSince(meterSide.doneNs);
      transmitterReply = transmitterSide.result;
      transmitterMs = msSince(transmitterSide.doneNs);
    }
  } else {
    field = TakeReferenceReading(s_, negative_);
    meterMs = msSince(s_.nowNs());
  }
  if (!field) return exchangeFailed();
  const QString meterField = *field;
  setCaption(captions_.flow, meterField);
  if (s_.inputs().timesThousand()) setCaption(captions_.flow, timesThousand(caption(captions_.flow)));

  const double flow = common::num::LeadingNumber(caption(captions_.flow));
  // Divide first, then scale, then floor (toward minus infinity).
  const double y =
      common::num::Floor((flow / common::num::LeadingNumber(m.text(Field::DisplayHigh))) * LinearTable::kFullScaleBits);
  p.y = shown(captions_.y, y);

  if (options_.bothAtOnce) {
    s_.knowledge().keepReply(transmitterReply);
  } else {
    s_.knowledge().keepReply(s_.exchange(s_.transmitter(), comms::tx::MeasureCommand(), 2, 2));
    transmitterMs = msSince(s_.nowNs());
  }
  if (s_.knowledge().lastReply() == comms::kBadCommsReading) return exchangeFailed();
  const QDateTime time = QDateTime::currentDateTimeUtc();
  const std::optional<double> xBits = comms::tx::MeasuredXBits(s_.knowledge().lastReply());
  if (!xBits) {
    // A corrupt reply must not be averaged into a point.
    s_.tell(corruptMeasurementText(s_.knowledge().lastReply()), QStringLiteral("BAD 7K4 READING!"));
    s_.replyWasJunk(s_.transmitter());
    s_.knowledge().keepReply(comms::kBadCommsReading);
    run_.setOutcome(journal::Outcome::BadReply);
    return Result::Failed;
  }
  p.x = shown(captions_.x, *xBits);
  p.reading = {i, time, meterField, flow, y, *xBits, s_.knowledge().lastReply(), meterMs, transmitterMs};
  p.ns = s_.nowNs();
  return Result::Taken;
}

PointReadings::Result PointReadings::count(const Pending& p) {
  last_ = p.reading;
  last_.index = int(taken_.size()) + 1;
  lastY_ = p.y;
  lastX_ = p.x;
  if (!s_.journal().readingTaken(last_)) {
    // A reading that is not in the record is not counted: the run ends at it.
    s_.tell(QStringLiteral("Reading %1 could not be kept in the calibration record.\n%2\n\n"
                           "The readings stopped here; nothing was written to the transmitter.")
                .arg(last_.index)
                .arg(s_.journal().whyNotKept()),
            QStringLiteral("READING NOT KEPT!"));
    s_.knowledge().keepReply(comms::kBadCommsReading);
    run_.setOutcome(journal::Outcome::NotRecorded);
    return Result::Failed;
  }
  taken_.push_back(last_);
  takenNs_.push_back(p.ns);
  shownY_.push_back(p.y);
  shownX_.push_back(p.x);
  return Result::Taken;
}

PointReadings::Result PointReadings::abortedAfterTheReading() {
  if (!s_.takeAbort()) return Result::Taken;
  s_.tell(QStringLiteral("Aborting Readings. "), QStringLiteral("RUN ABORTED!"));
  s_.knowledge().keepReply(comms::kBadCommsReading);
  run_.setOutcome(journal::Outcome::Aborted);
  return Result::Aborted;
}

PointReadings::Result PointReadings::afterCounting() {
  if (!options_.targetUFs) return Result::Taken;
  const int counted = int(taken_.size());
  if ((!estimated_ && counted >= std::min(options_.firstReadings, n_)) || counted >= n_)
    return estimateTheReadings(counted);
  return Result::Taken;
}

// The change still allowed at a counted reading: a tenth of the point's u,
// its budget without the scatter (the reference and the resolutions) where
// a record is kept, else of the target's u, else of a u an eighth of the
// permissible error's; k = 2. The budget is asked for the window's edge
// with the X bits at the table's nominal scale: at the zero its own flow
// and X bits give no worth of a bit.
double PointReadings::settlingLimit(const journal::Reading& latest) const {
  const double fs = std::fabs(fsStrict_);
  std::optional<double> uFs;
  if (const ReadingsEstimator& estimate = s_.readingsEstimator()) {
    journal::Reading atTheEdge = latest;
    atTheEdge.flow = upperLimit_;
    atTheEdge.xBits = fs > 0 ? upperLimit_ / fs * LinearTable::kFullScaleBits : 0;
    const ReadingsAnswer floor = estimate({setup(), std::vector<journal::Reading>(3, atTheEdge), 0, 3});
    if (floor.atLargestFs) uFs = *floor.atLargestFs / kK;
  }
  if (!uFs && options_.targetUFs) uFs = *options_.targetUFs / kK;
  if (!uFs) uFs = common::num::LeadingNumber(s_.inputs().permissibleErrorText()) / 4 / kK;
  return kFraction * *uFs / 100 * fs;
}

// The first reading that a settling seen on either instrument can no
// longer bias (the transmitter's X bits at the table's nominal scale); 0
// where neither shows one yet, none while one is seen and not over.
std::optional<int> PointReadings::unbiasedFrom(const std::vector<double>& seconds,
                                               const std::vector<journal::Reading>& readings, double limit) const {
  std::vector<double> meter, transmitter;
  for (const journal::Reading& r : readings) {
    meter.push_back(r.flow);
    transmitter.push_back(r.xBits * std::fabs(fsStrict_) / LinearTable::kFullScaleBits);
  }
  const metrology::SteadyJudgement onMeter = metrology::judgeSettling(seconds, meter, limit);
  const metrology::SteadyJudgement onTransmitter = metrology::judgeSettling(seconds, transmitter, limit);
  const auto from = [](const metrology::SteadyJudgement& j) {
    return j.fit.step ? j.settledFrom : std::optional<int>(0);
  };
  if (!from(onMeter) || !from(onTransmitter)) return std::nullopt;
  return std::max(*from(onMeter), *from(onTransmitter));
}

// Readings of both instruments from the OK, each shown, until the flow's
// settling can no longer bias those from some reading on: the earlier
// ones are kept as settling readings, the later ones counted.
PointReadings::Result PointReadings::takeUntilSettled() {
  Model& m = s_.model();
  const QString units = m.text(Field::DisplayUnit);
  Model::Settling shown = settlingShown();
  const qint64 startNs = s_.nowNs();
  std::vector<Pending> pending;
  std::vector<double> seconds, meter, transmitter;
  const double bitWorth = std::fabs(fsStrict_) / LinearTable::kFullScaleBits;  // the table's nominal scale
  // What was taken and not counted is kept as settling readings.
  const auto keepUncounted = [&](std::size_t upTo) {
    for (std::size_t k = 0; k < upTo; ++k)
      s_.journal().settlingReading(
          {int(k) + 1, seconds[k], pending[k].reading.meterField, pending[k].reading.flow});
  };
  const auto done = [&](Result r, std::size_t uncounted) {
    keepUncounted(uncounted);
    m.setSettling({});
    return r;
  };
  for (int k = 1;; ++k) {
    Pending p;
    if (const Result r = exchange(k, p); r != Result::Taken) return done(r, pending.size());
    m.setText(captions_.counter, QStringLiteral("Settling >"));
    pending.push_back(p);
    seconds.push_back(double(s_.nowNs() - startNs) / 1e9);
    meter.push_back(p.reading.flow);
    transmitter.push_back(p.reading.xBits * bitWorth);
    const double limit = settlingLimit(p.reading);
    const metrology::SteadyJudgement onMeter = metrology::judgeSettling(seconds, meter, limit);
    const metrology::SteadyJudgement onTransmitter = metrology::judgeSettling(seconds, transmitter, limit);

    addToTheTrace(shown, p.reading.flow, units);
    const auto settlesIn = [&](const metrology::SteadyJudgement& j) {
      return j.settlesAt ? QString::number(std::max(0.0, *j.settlesAt - seconds.back()), 'f', 1) : QStringLiteral("-");
    };
    shown.state = QStringLiteral("change still to come %1 / %2 (limit %3), settled in about %4 / %5 s; %6 s left")
                      .arg(QString::number(onMeter.remainingBound, 'g', 3),
                           QString::number(onTransmitter.remainingBound, 'g', 3), QString::number(limit, 'g', 3),
                           settlesIn(onMeter), settlesIn(onTransmitter),
                           QString::number(std::max(0.0, options_.timeoutSeconds - seconds.back()), 'f', 0));
    m.setSettling(shown);
    if (const Result r = abortedAfterTheReading(); r != Result::Taken) return done(r, pending.size());
    if (onMeter.settledFrom && onTransmitter.settledFrom) {
      // The latest readings count, at most the bound's.
      std::size_t from = std::size_t(std::max(*onMeter.settledFrom, *onTransmitter.settledFrom));
      from = std::max(from, pending.size() > std::size_t(bound_) ? pending.size() - std::size_t(bound_) : 0);
      double mean = 0;
      for (std::size_t j = from; j < pending.size(); ++j) mean += meter[j];
      mean /= double(pending.size() - from);
      if (!metrology::InsideTheWindow({lowerLimit_, upperLimit_}, mean)) {
        // A run is not begun on a flow it would reject.
        s_.tell(QStringLiteral("The flow settled at %1%2, outside the window %3 to %4%2, so no reading was counted.\n"
                               "Set the flow into the window and start again; nothing was written to the transmitter.")
                    .arg(common::num::General(mean), units.isEmpty() ? QString() : QLatin1Char(' ') + units,
                         common::num::General(lowerLimit_), common::num::General(upperLimit_)),
                QStringLiteral("FLOW OUTSIDE TOLLERENCE!"));
        s_.knowledge().keepReply(comms::kBadCommsReading);
        run_.setOutcome(journal::Outcome::NotSteady);
        return done(Result::Failed, pending.size());
      }
      keepUncounted(from);
      m.setSettling({});
      for (std::size_t j = from; j < pending.size(); ++j)
        if (const Result r = count(pending[j]); r != Result::Taken) return r;
      m.setText(captions_.counter, QStringLiteral("Rdg (%1 of %2) >").arg(taken_.size()).arg(n_));
      return afterCounting();
    }
    if (seconds.back() >= options_.timeoutSeconds) {
      const metrology::SteadyJudgement& worse =
          onMeter.settledFrom ? onTransmitter : onMeter;
      s_.tell(QStringLiteral("The flow did not settle within %1 s, so no reading was counted. The %2's change still "
                             "to come may be up to %3%4, above the limit %5%4.\n"
                             "Nothing was written to the transmitter.")
                  .arg(common::num::General(options_.timeoutSeconds),
                       onMeter.settledFrom ? QStringLiteral("transmitter") : QStringLiteral("reference meter"),
                       QString::number(worse.remainingBound, 'g', 3),
                       units.isEmpty() ? QString() : QLatin1Char(' ') + units, QString::number(limit, 'g', 3)),
              QStringLiteral("FLOW NOT STEADY!"));
      s_.knowledge().keepReply(comms::kBadCommsReading);
      run_.setOutcome(journal::Outcome::NotSteady);
      return done(Result::Failed, pending.size());
    }
  }
}

PointReadings::Result PointReadings::exchangeFailed() {
  run_.setOutcome(s_.failure());
  // The window closing (a signal) ended the exchange: the run is aborted,
  // as its operation is.
  return s_.failure() == journal::Outcome::Aborted ? Result::Aborted : Result::Failed;
}

// The U a target asks for is that of every reading taken: the estimate
// after the first few sets how many to take, and once they are taken it
// is asked again with all of them; short of the target the readings go on
// (the estimate renewed) up to the bound, and a run that reaches the bound
// short of it says so and goes on to its end with what it took.
//
// Without the gate the readings that it would call unsettled are left out
// of the estimate, which waits, a reading at a time, for enough settled
// ones; it counts those it leaves out on top of its N.
PointReadings::Result PointReadings::estimateTheReadings(int taken) {
  if (!options_.steadyGate && !estimated_) {
    std::vector<double> seconds;
    for (const qint64 ns : takenNs_) seconds.push_back(double(ns - takenNs_.front()) / 1e9);
    const double limit = kFraction * *options_.targetUFs / kK / 100 * std::fabs(fsStrict_);
    unsettled_ = unbiasedFrom(seconds, taken_, limit).value_or(taken);
    if (taken < bound_ && taken - unsettled_ < std::min(options_.firstReadings, bound_)) return Result::Taken;
    unsettled_ = std::min(unsettled_, taken - 1);
  }
  const int unsettled = unsettled_;
  const bool first = !estimated_ && taken < n_;
  estimated_ = true;
  ReadingsAnswer answer;
  if (const ReadingsEstimator& estimate = s_.readingsEstimator()) {
    answer = estimate({setup(), {taken_.begin() + unsettled, taken_.end()}, *options_.targetUFs, bound_ - unsettled});
    if (answer.n) *answer.n += unsettled;
  } else {
    answer.why = QStringLiteral("No record is kept, so no uncertainty budget can be made.");
  }
  if (first && !answer.n) {
    s_.tell(QStringLiteral("The target expanded uncertainty of %1 % of full scale cannot be reached. %2\n"
                           "The readings stopped here; nothing was written to the transmitter.")
                .arg(common::num::General(*options_.targetUFs), answer.why),
            QStringLiteral("TARGET NOT REACHABLE!"));
    s_.knowledge().keepReply(comms::kBadCommsReading);
    run_.setOutcome(journal::Outcome::TargetNotReached);
    return Result::Failed;
  }
  if (answer.n && *answer.n <= taken) {
    targetMet_ = true;
    n_ = taken;
  } else if (taken >= bound_) {
    targetMet_ = false;
    n_ = taken;
    s_.tell(QStringLiteral("The readings reached the most the list allows, %1, short of the target expanded "
                           "uncertainty of %2 % of full scale. %3\n"
                           "The run goes on with these %1 readings; the record and the certificate say that the "
                           "target was not reached.")
                .arg(taken)
                .arg(common::num::General(*options_.targetUFs), answer.why),
            QStringLiteral("TARGET NOT REACHED"));
  } else {
    // Never fewer than one more, never more than the bound.
    n_ = std::clamp(answer.n.value_or(bound_), taken + 1, bound_);
  }
  s_.model().setText(captions_.counter, QStringLiteral("Rdg (%1 of %2) >").arg(taken_.size()).arg(n_));
  return Result::Taken;
}

}  // namespace core
