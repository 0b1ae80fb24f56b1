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

#include <functional>
#include <optional>

#include "common/Numbers.h"
#include "core/Inputs.h"
#include "core/Operations.h"
#include "core/SameInstrument.h"
#include "core/Station.h"
#include "link/RangeModels.h"
#include "link/RegisterTable.h"

namespace core {

using comms::tx::LinearTable;
namespace {

using Field = Model::Field;

// The progress: a step for each of the eight registers before the table
// (the display unit shares the display high's), one for each of the table's,
// and the last for the range model.
constexpr int kStepsBeforeTable = 8;

}  // namespace

const int kReadSettingsSteps = kStepsBeforeTable + comms::tx::LinearTable::kSize + 1;

namespace {

// One run of the sequence. Each step returns false when the run ends there.
class Reader {
 public:
  Reader(Station& s, SettingsRead what) : s_(s), m_(s.model()), what_(what) {}

  bool configuration() {
    return gain() && pressureUnit() && pressureDecimals() && dpRange() && displayDecimals() && displayRange() &&
           displayUnit();
  }
  bool table();
  bool presetInputs();
  void covers();
  void finish(bool complete) {
    if (complete) s_.journal().settingsRead(snapshot_, what_ == SettingsRead::Full);
  }

 private:
  bool gain();
  bool pressureUnit();
  bool pressureDecimals();
  bool dpRange();
  bool displayDecimals();
  bool displayRange();
  bool displayUnit();

  // One register, decoded as the register table says: its value and the
  // text `shown` makes of it for the window (none: the value is only used),
  // which the journal is given with the reply. nullopt ends the run; a value
  // the window cannot show or use is named to the operator first, before
  // anything of it is shown.
  struct Value {
    double value = 0;
    QString shown;
  };
  std::optional<Value> read(int reg, const std::function<QString(double)>& shown = {}) {
    comms::tx::Decoded decoded;
    QString text;
    const std::optional<QString> line = s_.readRegister(reg, [&](const QString& reply) {
      decoded = comms::tx::Decode(reg, reply);
      if (decoded && shown) text = shown(*decoded.value);
      return text;
    });
    if (!line) return std::nullopt;
    snapshot_.set(reg, *line);
    if (!decoded) {
      reject(reg, decoded.fault);
      return std::nullopt;
    }
    return Value{*decoded.value, text};
  }
  // The operator learns which register sent what.
  void reject(int reg, const QString& why) {
    s_.tell(QStringLiteral("The VKR7K4 sent \"%1\" for register %2, which %3.\n"
                           "Reading stopped here; reading writes nothing to the transmitter.")
                .arg(comms::tx::ReadableReply(s_.knowledge().lastReply()), comms::tx::RegisterNumber(reg), why));
    rejected = true;
  }

  Station& s_;
  Model& m_;
  const SettingsRead what_;
  journal::TransmitterSnapshot snapshot_;
  int u_ = 0, d_ = 0, p_ = 0, f_ = 0;
  double dpLow_ = 0;

 public:
  bool rejected = false;
};

bool Reader::gain() {
  const auto gain = read(comms::tx::kRegGain, [](double v) { return common::num::Fixed4Grouped(v); });
  if (!gain) return false;
  m_.setText(Field::Gain, gain->shown);
  m_.setValue(Field::ReadProgress, 1);
  return true;
}

// Pressure unit u: an index into the pressure units.
bool Reader::pressureUnit() {
  const auto u = read(comms::tx::kRegPressureUnit);
  if (!u) return false;
  u_ = int(u->value);
  m_.setValue(Field::ReadProgress, 2);
  return true;
}

// Pressure decimals d of unit u.
bool Reader::pressureDecimals() {
  const auto packed = read(comms::tx::kRegPressureDecimals);
  if (s_.knowledge().lastReply() != comms::kBadCommsReading) m_.setValue(Field::ReadProgress, 3);
  if (!packed) return false;
  d_ = comms::tx::PressureDecimals(qint32(packed->value), u_);
  return true;
}

bool Reader::dpRange() {
  const QString unit = QStringLiteral(" ") + s_.tables().dpUnits[size_t(u_)];
  const auto shown = [this, &unit](double count) { return common::num::General(comms::tx::Scaled(count, d_)) + unit; };
  const auto low = read(comms::tx::kRegDpLow, shown);
  if (!low) return false;
  dpLow_ = comms::tx::Scaled(low->value, d_);
  m_.setText(Field::DpLow, low->shown);
  m_.setValue(Field::ReadProgress, 4);

  const auto high = read(comms::tx::kRegDpHigh, shown);
  if (!high) return false;
  m_.setText(Field::DpHigh, high->shown);
  m_.setValue(Field::ReadProgress, 5);
  return true;
}

// Display decimals p: only what "Decimal Pnt" can show, and so what a preset
// can write back, is taken, on a partial read as well.
bool Reader::displayDecimals() {
  const auto p = read(comms::tx::kRegDisplayDecimals);
  if (!p) return false;
  p_ = int(p->value);
  m_.setValue(Field::ReadProgress, 6);
  return true;
}

bool Reader::displayRange() {
  const auto shown = [this](double count) { return common::num::General(comms::tx::Scaled(count, p_)); };
  const auto low = read(comms::tx::kRegDisplayLow, shown);
  if (!low) return false;
  m_.setText(Field::DisplayLow, low->shown);
  m_.setValue(Field::ReadProgress, 7);

  const auto high = read(comms::tx::kRegDisplayHigh, shown);
  if (!high) return false;
  m_.setText(Field::DisplayHigh, high->shown);
  m_.setValue(Field::ReadProgress, 8);
  return true;
}

// Display unit f: an index into the flow units.
bool Reader::displayUnit() {
  const auto f = read(comms::tx::kRegDisplayUnit, [this](double v) { return s_.tables().flowUnits[size_t(int(v))]; });
  if (!f) return false;
  f_ = int(f->value);
  m_.setText(Field::DisplayUnit, f->shown);
  return true;
}

bool Reader::table() {
  for (int i = 0; i < LinearTable::kSize; ++i) {
    m_.setValue(Field::ReadProgress, kStepsBeforeTable + 1 + i);
    const auto value = read(LinearTable::registerAt(i), [](double v) { return common::num::General(v); });
    if (!value) return false;
    m_.setText(Field::Table, value->shown, i);
  }
  return true;
}

// The range model, from the first of the range-model constants, and the
// preset's inputs as read; the Match Flow tab is uncovered.
bool Reader::presetInputs() {
  const auto count = read(comms::tx::kRegRangeConstants);
  if (!count) return false;
  m_.setValue(Field::ReadProgress, kReadSettingsSteps);
  IInputs& in = s_.inputs();
  const double range = comms::tx::Scaled(count->value, d_);
  if (const std::optional<int> row = comms::tx::IdentifyRangeModel(range)) in.setModelRow(*row);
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

journal::Outcome ReadSettingsSteps(Station& station, SettingsRead what) {
  Reader r(station, what);
  const bool complete = r.configuration() && r.table() && (what == SettingsRead::Partial || r.presetInputs());
  if (complete) r.covers();
  if (complete && what == SettingsRead::Full) TransmitterReadAgain(station);
  r.finish(complete);
  station.model().setValue(Field::ReadProgress, 0);
  if (complete) return journal::Outcome::Completed;
  return r.rejected ? journal::Outcome::BadReply : station.failure();
}

void ReadSettings(Station& station, SettingsRead what) {
  Station::Run run(station, journal::Operation::ReadSettings);
  if (run) run.setOutcome(ReadSettingsSteps(station, what));
}

}  // namespace core
