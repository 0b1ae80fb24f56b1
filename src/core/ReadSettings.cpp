// Read settings: fetches the configuration registers and the linearisation
// table, shows them and, on a full read, fills the preset's inputs and
// uncovers the Match Flow tab.
//
//   1 gain (30)                 6 display decimals (06)
//   2 pressure unit (03)        7 display low (07)
//   3 pressure decimals (40)    8 display high (08)
//   4 DP low (04)               9 display unit (10)
//   5 DP high (05)             10 the table (43..62)
//  11 on a full read: the range model (32), the preset's inputs, the cover
//  12 the negative rows' cover; every match row cleared

#include <optional>

#include "common/Numbers.h"
#include "core/Inputs.h"
#include "core/Operations.h"
#include "core/Station.h"
#include "link/TransmitterCommands.h"

namespace core {
namespace {

using Field = Model::Field;
constexpr int kDecimalRows = 5;

QString notANumber() { return QStringLiteral("is not a number"); }
QString outside(int first, int last) { return QStringLiteral("is outside %1..%2").arg(first).arg(last); }

// One run of the sequence. Each step returns false when the run ends there.
class Reader {
 public:
  explicit Reader(Station& s) : s_(s), m_(s.model()) {}

  bool configuration() {
    return gain() && pressureUnit() && pressureDecimals() && dpRange() && displayDecimals() && displayRange() &&
           displayUnit();
  }
  bool table();
  bool presetInputs();
  void covers();
  void finish(bool complete) {
    if (complete) s_.journal().settingsRead(snapshot_, s_.fullRead);
  }

 private:
  bool gain();
  bool pressureUnit();
  bool pressureDecimals();
  bool dpRange();
  bool displayDecimals();
  bool displayRange();
  bool displayUnit();

  // One exchange: the reply lands in lastReply and in the snapshot; false
  // ends the run.
  bool read(int reg, std::optional<QString>& kept) {
    s_.lastReply = s_.exchange(s_.transmitter(), tx::ReadCommand(reg), 2, 2);
    if (s_.lastReply == kBadCommsReading) return false;
    kept = s_.lastReply;
    s_.setKnown(reg, s_.lastReply);
    return true;
  }
  void note(int reg, const QString& shown = QString()) { s_.journal().registerRead({reg, s_.lastReply, shown}); }
  bool show(int reg, Field field, const QString& text) {
    m_.setText(field, text);
    note(reg, text);
    return true;
  }
  // A value the window cannot show or use stops the read before anything of
  // it is shown; the operator learns which register sent what.
  bool reject(int reg, const QString& why) {
    note(reg);
    s_.tell(QStringLiteral("The VKR7K4 sent \"%1\" for register %2, which %3.\n"
                           "Reading stopped here; reading writes nothing to the transmitter.")
                .arg(tx::ReadableReply(s_.lastReply), tx::RegisterNumber(reg), why));
    rejected = true;
    return false;
  }

  Station& s_;
  Model& m_;
  journal::TransmitterSnapshot snapshot_;
  int u_ = 0, d_ = 0, p_ = 0, f_ = 0;
  double dpLow_ = 0;

 public:
  bool rejected = false;
};

bool Reader::gain() {
  if (!read(tx::kRegGain, snapshot_.gain)) return false;
  show(tx::kRegGain, Field::Gain, num::Fixed4Grouped(tx::DecodeGain(s_.lastReply)));
  m_.setValue(Field::ReadProgress, 1);
  return true;
}

// Pressure unit u: an index into the pressure units.
bool Reader::pressureUnit() {
  if (!read(tx::kRegPressureUnit, snapshot_.pressureUnit)) return false;
  const int last = int(s_.tables().dpUnits.size()) - 1;
  const std::optional<qint16> u = tx::DecodeIndex(s_.lastReply);
  if (!u || *u < 0 || *u > last) return reject(tx::kRegPressureUnit, outside(0, last));
  u_ = *u;
  note(tx::kRegPressureUnit);
  m_.setValue(Field::ReadProgress, 2);
  return true;
}

// Pressure decimals d of unit u.
bool Reader::pressureDecimals() {
  if (!read(tx::kRegPressureDecimals, snapshot_.pressureDecimals)) return false;
  m_.setValue(Field::ReadProgress, 3);
  const std::optional<qint32> packed = tx::DecodePackedDecimals(s_.lastReply);
  if (!packed) return reject(tx::kRegPressureDecimals, QStringLiteral("does not fit 32 bits"));
  note(tx::kRegPressureDecimals);
  d_ = tx::PressureDecimals(*packed, u_);
  return true;
}

bool Reader::dpRange() {
  const QString unit = QStringLiteral(" ") + s_.tables().dpUnits[size_t(u_)];
  if (!read(tx::kRegDpLow, snapshot_.dpLow)) return false;
  const std::optional<double> low = tx::DecodeDpCount(s_.lastReply);
  if (!low) return reject(tx::kRegDpLow, notANumber());
  dpLow_ = tx::Scaled(*low, d_);
  show(tx::kRegDpLow, Field::DpLow, num::General(dpLow_) + unit);
  m_.setValue(Field::ReadProgress, 4);

  if (!read(tx::kRegDpHigh, snapshot_.dpHigh)) return false;
  const std::optional<double> high = tx::DecodeDpCount(s_.lastReply);
  if (!high) return reject(tx::kRegDpHigh, notANumber());
  show(tx::kRegDpHigh, Field::DpHigh, num::General(tx::Scaled(*high, d_)) + unit);
  m_.setValue(Field::ReadProgress, 5);
  return true;
}

// Display decimals p: only what "Decimal Pnt" can show, and so what a preset
// can write back, is taken, on a partial read as well.
bool Reader::displayDecimals() {
  if (!read(tx::kRegDisplayDecimals, snapshot_.displayDecimals)) return false;
  const int last = kDecimalRows - 1;
  if (!num::StrictNumber(s_.lastReply)) return reject(tx::kRegDisplayDecimals, notANumber());
  const std::optional<qint16> p = tx::DecodeDisplayDecimals(s_.lastReply);
  if (!p || *p < 0 || *p > last) return reject(tx::kRegDisplayDecimals, outside(0, last));
  p_ = *p;
  note(tx::kRegDisplayDecimals);
  m_.setValue(Field::ReadProgress, 6);
  return true;
}

bool Reader::displayRange() {
  if (!read(tx::kRegDisplayLow, snapshot_.displayLow)) return false;
  show(tx::kRegDisplayLow, Field::DisplayLow, num::General(tx::Scaled(tx::DecodeDisplayCount(s_.lastReply), p_)));
  m_.setValue(Field::ReadProgress, 7);

  if (!read(tx::kRegDisplayHigh, snapshot_.displayHigh)) return false;
  show(tx::kRegDisplayHigh, Field::DisplayHigh, num::General(tx::Scaled(tx::DecodeDisplayCount(s_.lastReply), p_)));
  m_.setValue(Field::ReadProgress, 8);
  return true;
}

// Display unit f: an index into the flow units.
bool Reader::displayUnit() {
  if (!read(tx::kRegDisplayUnit, snapshot_.displayUnit)) return false;
  const int last = int(s_.tables().flowUnits.size()) - 1;
  const std::optional<qint16> f = tx::DecodeIndex(s_.lastReply);
  if (!f || *f < 0 || *f > last) return reject(tx::kRegDisplayUnit, outside(0, last));
  f_ = *f;
  return show(tx::kRegDisplayUnit, Field::DisplayUnit, s_.tables().flowUnits[size_t(f_)]);
}

bool Reader::table() {
  for (int i = 0; i < tx::kTableSize; ++i) {
    m_.setValue(Field::ReadProgress, 9 + i);
    const int reg = tx::kRegTableFirst + i;
    if (!read(reg, snapshot_.table[size_t(i)])) return false;
    const std::optional<double> value = tx::DecodeTableValue(s_.lastReply);
    if (!value) return reject(reg, notANumber());
    m_.setText(Field::Table, num::General(*value), i);
    note(reg, num::General(*value));
  }
  return true;
}

// The range model, from the first of the range-model constants, and the
// preset's inputs as read; the Match Flow tab is uncovered.
bool Reader::presetInputs() {
  if (!read(tx::kRegRangeConstants, snapshot_.rangeConstants)) return false;
  note(tx::kRegRangeConstants);
  m_.setValue(Field::ReadProgress, 29);
  IInputs& in = s_.inputs();
  const double range = tx::Scaled(tx::DecodeRangeCount(s_.lastReply), d_);
  if (const std::optional<int> row = tx::IdentifyRangeModel(range)) in.setModelRow(*row);
  in.setLhzScale(dpLow_ == 0.0);
  in.setFullScaleText(m_.text(Field::DisplayHigh));
  in.setUnitRow(f_);
  in.setDecimalsRow(p_);
  m_.setFlag(Field::PresetPanel, true);
  m_.setFlag(Field::MatchCovered, false);
  return true;
}

// The negative rows are covered on the LHZ scale; every match row is
// cleared, as what it showed belongs to the table just read.
void Reader::covers() {
  m_.setFlag(Field::NegativeCovered, s_.inputs().lhzScale());
  for (int row = 0; row < 10; ++row) m_.clearRow(row);
}

}  // namespace

journal::Outcome ReadSettingsSteps(Station& station) {
  Reader r(station);
  const bool complete = r.configuration() && r.table() && (!station.fullRead || r.presetInputs());
  if (complete) r.covers();
  r.finish(complete);
  station.model().setValue(Field::ReadProgress, 0);
  if (complete) return journal::Outcome::Completed;
  return r.rejected ? journal::Outcome::BadReply : station.failure();
}

void ReadSettings(Station& station) {
  Station::Run run(station, journal::Operation::ReadSettings);
  if (run) run.setOutcome(ReadSettingsSteps(station));
}

}  // namespace core
