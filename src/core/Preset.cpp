// PRESET 7K4: writes the chosen range model, the work order's display
// scaling and a gain of 1 into the transmitter, saves and commits, then
// shows the result through a partial Read settings.
//
//   1 every input checked before anything is sent
//   2 eleven writes, each formed from the inputs of the moment
//   3 save and commit
//   4 every register written is read back and compared
//   5 a partial Read settings

#include <QStringList>
#include <functional>
#include <optional>

#include "common/Numbers.h"
#include "core/CheckedWrites.h"
#include "core/Inputs.h"
#include "core/Operations.h"
#include "core/SameInstrument.h"
#include "core/Station.h"
#include "link/RangeModels.h"
#include "link/RegisterTable.h"

namespace core {
namespace {

// Registers 07 and 08 hold the display low and high as signed 16-bit counts;
// the CZ scale writes the negated count to 07, so the count must stay within
// 1..32767 for both to be representable. A zero full scale would also leave
// the match dividing by zero.
constexpr int kLargestDisplayCount = 32767;

const int kModelRows = int(comms::tx::RangeModels().size());
// The rows of "Decimal Pnt" and "Flow Units": the values the registers take.
const int kDecimalRows = comms::tx::FindRegister(comms::tx::kRegDisplayDecimals)->high + 1;
const int kUnitRows = comms::tx::FindRegister(comms::tx::kRegDisplayUnit)->high + 1;

// The text of "FSD Flow Rdg" as a number, or why it is none.
std::optional<double> FullScaleFlow(const QString& text, QString* problem) {
  const std::optional<double> v = common::num::StrictNumber(text);
  if (!v)
    *problem = text.trimmed().isEmpty()
                   ? QStringLiteral("Enter the full scale flow in \"FSD Flow Rdg\".")
                   : QStringLiteral(
                         "\"FSD Flow Rdg\" holds \"%1\", which is not a number: enter the full scale flow "
                         "as a plain decimal number with \".\" as the decimal point, for example 150.5.")
                         .arg(text);
  return v;
}

// The full-scale flow as a display count with p decimals: fixed-point with p
// digits, halves away from zero, then every "." removed ("150.5"/1 -> "1505",
// "0.5"/2 -> "050"). Empty when the count does not fit the display
// registers; `problem` then says why, in the operator's words.
QString FullScaleCount(double v, const QString& shown, int p, QString* problem) {
  if (v <= 0) {
    *problem = QStringLiteral("The full scale flow %1 must be greater than 0.").arg(shown);
    return QString();
  }
  QString count;
  // Beyond this no display count fits anyway; it keeps the text short.
  if (v < 1e9) {
    count = common::num::FixedAwayFromZero(v, p);
    count.remove(QLatin1Char('.'));
  }
  bool digitsOnly = !count.isEmpty();
  for (QChar c : count) digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  const std::optional<double> value = digitsOnly ? common::num::StrictNumber(count) : std::nullopt;
  if (value && *value >= 1 && *value <= kLargestDisplayCount) return count;
  if (value && *value < 1)
    *problem = QStringLiteral(
                   "The full scale flow %1 rounds to 0 with %2 decimal places: choose more decimal "
                   "places in \"Decimal Pnt\" or a larger full scale flow.")
                   .arg(shown)
                   .arg(p);
  else
    *problem = QStringLiteral(
                   "The full scale flow %1 with %2 decimal places is too large for the 7K4 display "
                   "(display counts of 1 to %3): choose fewer decimal places in \"Decimal Pnt\" or a "
                   "smaller full scale flow.")
                   .arg(shown)
                   .arg(p)
                   .arg(kLargestDisplayCount);
  return QString();
}

using Field = Model::Field;

// Everything the first steps need, checked before anything is sent, so a
// refused preset leaves the transmitter untouched. Empty when all is well;
// `count` is then the full-scale display count.
QStringList problemsWithTheInputs(IInputs& in, QString* count) {
  QStringList problems;
  if (in.modelRow() < 0 || in.modelRow() >= kModelRows)
    problems << QStringLiteral("Choose the range model in \"7K4 Model\".");
  const int p = in.decimalsRow();
  const bool decimalsChosen = p >= 0 && p < kDecimalRows;
  if (!decimalsChosen) problems << QStringLiteral("Choose the display decimals in \"Decimal Pnt\".");
  QString problem;
  const QString text = in.fullScaleText();
  if (const std::optional<double> v = FullScaleFlow(text, &problem); !v) {
    problems << problem;
  } else if (decimalsChosen) {
    *count = FullScaleCount(*v, text.trimmed(), p, &problem);
    if (count->isEmpty()) problems << problem;
  }
  if (in.unitRow() < 0 || in.unitRow() >= kUnitRows)
    problems << QStringLiteral("Choose the display unit in \"Flow Units\".");
  return problems;
}

// The eleven writes. The inputs can change while an exchange waits (window
// events go on being handled); each is read when its command is formed. A
// choice cleared in the meantime gives no command, and `missing` names it.
class Writes {
 public:
  Writes(Station& s, const QString& count) : s_(s), in_(s.inputs()), count_(count) {}
  static constexpr int kCount = 11;

  using Write = CheckedWrites::Write;
  std::optional<Write> command(int step) {
    switch (step) {
      case 0:
        return modelElement(0);
      case 1:
        return modelElement(2);
      case 2:
        lhz_ = in_.lhzScale();
        return plain(comms::tx::kRegDisplayLow, lhz_ ? QStringLiteral("0") : QStringLiteral("-") + count_);
      case 3:
        return lhz_ ? plain(comms::tx::kRegDpLow, QStringLiteral("0")) : modelElement(1);
      case 4:
        return plain(comms::tx::kRegDisplayHigh, count_);
      case 5:
        return modelElement(0);
      case 6:
        return row(in_.decimalsRow(), kDecimalRows, comms::tx::kRegDisplayDecimals, "\"Decimal Pnt\"");
      case 7:
        return row(in_.unitRow(), kUnitRows, comms::tx::kRegDisplayUnit, "\"Flow Units\"");
      case 8:
        return plain(comms::tx::kRegGain, QStringLiteral("10000"));
      case 9:
        return plain(comms::tx::kRegPresetFlagA, QStringLiteral("1"));
      default:
        return plain(comms::tx::kRegPresetFlagB, QStringLiteral("1"));
    }
  }
  QString missing;

 private:
  static Write plain(int reg, const QString& value) { return {reg, value, comms::tx::WriteCommand(reg, value)}; }
  // Element 0, 1, 2 of a range model's row: the writes of DP high, DP low
  // and the range-model constants, sent as the row's text stands.
  std::optional<Write> modelElement(int element) {
    const int r = in_.modelRow();
    if (r < 0 || r >= kModelRows) {
      missing = QStringLiteral("\"7K4 Model\"");
      return std::nullopt;
    }
    const int regs[3] = {comms::tx::kRegDpHigh, comms::tx::kRegDpLow, comms::tx::kRegRangeConstants};
    const int reg = regs[element];
    const QString& text = comms::tx::RangeModels()[size_t(r)].presets[size_t(element)];
    // The row's text is "!SE <reg> <value>" and CR; its value is what stands
    // after the register's own prefix.
    const QString prefix = comms::tx::WriteCommand(reg, QString()).chopped(1);
    return Write{reg, text.mid(prefix.size()).chopped(1), text};
  }
  std::optional<Write> row(int r, int rows, int reg, const char* name) {
    if (r < 0 || r >= rows) {
      missing = QString::fromLatin1(name);
      return std::nullopt;
    }
    return plain(reg, QString::number(r));
  }

  Station& s_;
  IInputs& in_;
  QString count_;
  bool lhz_ = true;
};

// The registers the preset writes, in the order it writes them.
const QList<int> kPresetRegisters = {
    comms::tx::kRegDpHigh,      comms::tx::kRegRangeConstants,  comms::tx::kRegDisplayLow,  comms::tx::kRegDpLow,
    comms::tx::kRegDisplayHigh, comms::tx::kRegDisplayDecimals, comms::tx::kRegDisplayUnit, comms::tx::kRegGain,
    comms::tx::kRegPresetFlagA, comms::tx::kRegPresetFlagB};

// The progress once each write is answered (the last two writes share a
// step), then a step each for the save and the commit.
constexpr int kProgressAfter[Writes::kCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10};
constexpr int kWritesSteps = kProgressAfter[Writes::kCount - 1];

// Step 2: false when a write went unanswered or an input vanished.
bool writeTheSettings(Station& s, Station::Run& run, CheckedWrites& group, const QString& count) {
  Writes writes(s, count);
  const auto next = [&](int step) {
    const auto command = writes.command(step);
    if (!command) {
      s.tell(QStringLiteral("The preset stopped: %1 has no selection any more, so nothing more was sent to the 7K4 "
                            "(the settings sent before stay in it). Choose %1 and click \"PRESET 7K4\" again.")
                 .arg(writes.missing));
      run.setOutcome(journal::Outcome::Refused);
    }
    return command;
  };
  return group.writeEach(Writes::kCount, next,
                         [&](int step) { s.model().setValue(Field::PresetProgress, kProgressAfter[step]); });
}

}  // namespace

const int kPresetSteps = kWritesSteps + CheckedWrites::kSaveAndCommitCommands;

void Preset(Station& s) {
  Station::Run run(s, journal::Operation::Preset);
  if (!run || !SameTransmitter(s, run)) return;

  QString count;
  if (const QStringList problems = problemsWithTheInputs(s.inputs(), &count); !problems.isEmpty()) {
    s.tell(QStringLiteral("Nothing has been sent to the 7K4. Please correct the preset settings:\n\n") +
           problems.join(QLatin1Char('\n')));
    run.setOutcome(journal::Outcome::Refused);
    return;
  }

  Model& m = s.model();
  CheckedWrites group(s, run,
                      QStringLiteral("Click \"PRESET 7K4\" again, or restore the settings from the Calibration "
                                     "Record tab."));
  group.holdCopy(kPresetRegisters);
  if (writeTheSettings(s, run, group, count)) {
    // Both go out even when the first is not answered: the registers are
    // already written and committing is what keeps them.
    group.saveAndCommit([&m](int k) { m.setValue(Field::PresetProgress, kWritesSteps + 1 + k); });
    m.setValue(Field::PresetProgress, 0);
    group.check();

    const journal::Outcome refresh = ReadSettingsSteps(s, SettingsRead::Partial);
    if (refresh != journal::Outcome::Completed) run.setOutcome(refresh);
  } else {
    group.check();
  }
  m.setValue(Field::PresetProgress, 0);
}

}  // namespace core
