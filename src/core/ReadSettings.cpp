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
#include "link/RegisterTable.h"

namespace core {
namespace {

using Field = Model::Field;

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

  // One exchange: the reply lands in lastReply and in the snapshot, and is
  // decoded as the register table says; false ends the run, a value the
  // window cannot show or use before anything of it is shown.
  std::optional<double> read(int reg) {
    s_.lastReply = s_.exchange(s_.transmitter(), tx::ReadCommand(reg), 2, 2);
    if (s_.lastReply == kBadCommsReading) return std::nullopt;
    snapshot_.set(reg, s_.lastReply);
    s_.setKnown(reg, s_.lastReply);
    const tx::Decoded decoded = tx::Decode(reg, s_.lastReply);
    if (!decoded) reject(reg, decoded.fault);
    return decoded.value;
  }
  void note(int reg, const QString& shown = QString()) { s_.journal().registerRead({reg, s_.lastReply, shown}); }
  bool show(int reg, Field field, const QString& text) {
    m_.setText(field, text);
    note(reg, text);
    return true;
  }
  // The operator learns which register sent what.
  void reject(int reg, const QString& why) {
    note(reg);
    s_.tell(QStringLiteral("The VKR7K4 sent \"%1\" for register %2, which %3.\n"
                           "Reading stopped here; reading writes nothing to the transmitter.")
                .arg(tx::ReadableReply(s_.lastReply), tx::RegisterNumber(reg), why));
    rejected = true;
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
  const std::optional<double> gain = read(tx::kRegGain);
  if (!gain) return false;
  show(tx::kRegGain, Field::Gain, num::Fixed4Grouped(*gain));
  m_.setValue(Field::ReadProgress, 1);
  return true;
}

// Pressure unit u: an index into the pressure units.
bool Reader::pressureUnit() {
  const std::optional<double> u = read(tx::kRegPressureUnit);
  if (!u) return false;
  u_ = int(*u);
  note(tx::kRegPressureUnit);
  m_.setValue(Field::ReadProgress, 2);
  return true;
}

// Pressure decimals d of unit u.
bool Reader::pressureDecimals() {
  const std::optional<double> packed = read(tx::kRegPressureDecimals);
  if (s_.lastReply != kBadCommsReading) m_.setValue(Field::ReadProgress, 3);
  if (!packed) return false;
  note(tx::kRegPressureDecimals);
  d_ = tx::PressureDecimals(qint32(*packed), u_);
  return true;
}

bool Reader::dpRange() {
  const QString unit = QStringLiteral(" ") + s_.tables().dpUnits[size_t(u_)];
  const std::optional<double> low = read(tx::kRegDpLow);
  if (!low) return false;
  dpLow_ = tx::Scaled(*low, d_);
  show(tx::kRegDpLow, Field::DpLow, num::General(dpLow_) + unit);
  m_.setValue(Field::ReadProgress, 4);

  const std::optional<double> high = read(tx::kRegDpHigh);
  if (!high) return false;
  show(tx::kRegDpHigh, Field::DpHigh, num::General(tx::Scaled(*high, d_)) + unit);
  m_.setValue(Field::ReadProgress, 5);
  return true;
}

// Display decimals p: only what "Decimal Pnt" can show, and so what a preset
// can write back, is taken, on a partial read as well.
bool Reader::displayDecimals() {
  const std::optional<double> p = read(tx::kRegDisplayDecimals);
  if (!p) return false;
  p_ = int(*p);
  note(tx::kRegDisplayDecimals);
  m_.setValue(Field::ReadProgress, 6);
  return true;
}

bool Reader::displayRange() {
  const std::optional<double> low = read(tx::kRegDisplayLow);
  if (!low) return false;
  show(tx::kRegDisplayLow, Field::DisplayLow, num::General(tx::Scaled(*low, p_)));
  m_.setValue(Field::ReadProgress, 7);

  const std::optional<double> high = read(tx::kRegDisplayHigh);
  if (!high) return false;
  show(tx::kRegDisplayHigh, Field::DisplayHigh, num::General(tx::Scaled(*high, p_)));
  m_.setValue(Field::ReadProgress, 8);
  return true;
}

// Display unit f: an index into the flow units.
bool Reader::displayUnit() {
  const std::optional<double> f = read(tx::kRegDisplayUnit);
  if (!f) return false;
  f_ = int(*f);
  return show(tx::kRegDisplayUnit, Field::DisplayUnit, s_.tables().flowUnits[size_t(f_)]);
}

bool Reader::table() {
  for (int i = 0; i < tx::kTableSize; ++i) {
    m_.setValue(Field::ReadProgress, 9 + i);
    const int reg = tx::TableRegister(i);
    const std::optional<double> value = read(reg);
    if (!value) return false;
    m_.setText(Field::Table, num::General(*value), i);
    note(reg, num::General(*value));
  }
  return true;
}

// The range model, from the first of the range-model constants, and the
// preset's inputs as read; the Match Flow tab is uncovered.
bool Reader::presetInputs() {
  const std::optional<double> count = read(tx::kRegRangeConstants);
  if (!count) return false;
  note(tx::kRegRangeConstants);
  m_.setValue(Field::ReadProgress, 29);
  IInputs& in = s_.inputs();
  const double range = tx::Scaled(*count, d_);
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
