// PRESET 7K4: writes the chosen range model, the work order's display
// scaling and a gain of 1 into the transmitter, saves and commits, then
// shows the result through a partial Read settings.

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/Numbers.h"
#include "link/TransmitterCommands.h"
#include "shell/FrmMain.h"

namespace {

// Registers 07 and 08 hold the display low and high as signed 16-bit counts;
// the CZ scale writes the negated count to 07, so the count must stay within
// 1..32767 for both to be representable. A zero full scale would also leave
// the match dividing by zero.
constexpr int kLargestDisplayCount = 32767;

constexpr int kModelRows = 7;
constexpr int kDecimalRows = 5;
constexpr int kUnitRows = 34;

// The text of "FSD Flow Rdg" as a number, or why it is none.
std::optional<double> FullScaleFlow(const QString& text, QString* problem) {
  const std::optional<double> v = num::StrictNumber(text);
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
    count = num::FixedAwayFromZero(v, p);
    count.remove(QLatin1Char('.'));
  }
  bool digitsOnly = !count.isEmpty();
  for (QChar c : count) digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  const std::optional<double> value = digitsOnly ? num::StrictNumber(count) : std::nullopt;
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

}  // namespace

void FrmMain::btnPreset7K4_Click() {
  Operation op(*this);
  if (!op) return;

  // Everything the first steps need is checked before anything is sent, so a
  // refused preset leaves the transmitter untouched.
  QStringList problems;
  if (cbo7K4Model->currentIndex() < 0 || cbo7K4Model->currentIndex() >= kModelRows)
    problems << QStringLiteral("Choose the range model in \"7K4 Model\".");
  const int p = cboDecPoint->currentIndex();
  const bool decimalsChosen = p >= 0 && p < kDecimalRows;
  if (!decimalsChosen) problems << QStringLiteral("Choose the display decimals in \"Decimal Pnt\".");
  QString problem;
  QString count;
  if (const std::optional<double> v = FullScaleFlow(txtFsdFlow->text(), &problem); !v) {
    problems << problem;
  } else if (decimalsChosen) {
    count = FullScaleCount(*v, txtFsdFlow->text().trimmed(), p, &problem);
    if (count.isEmpty()) problems << problem;
  }
  if (cboFlowUnits->currentIndex() < 0 || cboFlowUnits->currentIndex() >= kUnitRows)
    problems << QStringLiteral("Choose the display unit in \"Flow Units\".");
  if (!problems.isEmpty()) {
    MsgBox(QStringLiteral("Nothing has been sent to the 7K4. Please correct the preset settings:\n\n") +
           problems.join(QLatin1Char('\n')));
    return;
  }

  // The inputs can change while an exchange waits (window events go on being
  // handled); each is read when its command is formed. A choice cleared in
  // the meantime stops the run before a wrong value goes out.
  QString missing;
  const auto modelElement = [&](int element) -> std::optional<QString> {
    const int r = cbo7K4Model->currentIndex();
    if (r < 0 || r >= kModelRows) {
      missing = QStringLiteral("\"7K4 Model\"");
      return std::nullopt;
    }
    return mdl.strModelPresets[size_t(r)][size_t(element)];
  };
  bool lhz = true;
  const std::function<std::optional<QString>()> steps[11] = {
      [&] { return modelElement(0); },
      [&] { return modelElement(2); },
      [&]() -> std::optional<QString> {
        lhz = optScaleType[0]->isChecked();
        return tx::WriteCommand(tx::kRegDisplayLow, lhz ? QStringLiteral("0") : QStringLiteral("-") + count);
      },
      [&]() -> std::optional<QString> {
        if (lhz) return tx::WriteCommand(tx::kRegDpLow, QStringLiteral("0"));
        return modelElement(1);
      },
      [&]() -> std::optional<QString> { return tx::WriteCommand(tx::kRegDisplayHigh, count); },
      [&] { return modelElement(0); },
      [&]() -> std::optional<QString> {
        const int decimals = cboDecPoint->currentIndex();
        if (decimals < 0 || decimals >= kDecimalRows) {
          missing = QStringLiteral("\"Decimal Pnt\"");
          return std::nullopt;
        }
        return tx::WriteCommand(tx::kRegDisplayDecimals, QString::number(decimals));
      },
      [&]() -> std::optional<QString> {
        const int unit = cboFlowUnits->currentIndex();
        if (unit < 0 || unit >= kUnitRows) {
          missing = QStringLiteral("\"Flow Units\"");
          return std::nullopt;
        }
        return tx::WriteCommand(tx::kRegDisplayUnit, QString::number(unit));
      },
      [&]() -> std::optional<QString> { return tx::WriteCommand(tx::kRegGain, QStringLiteral("10000")); },
      [&]() -> std::optional<QString> { return tx::WriteCommand(tx::kRegPresetFlagA, QStringLiteral("1")); },
      [&]() -> std::optional<QString> { return tx::WriteCommand(tx::kRegPresetFlagB, QStringLiteral("1")); },
  };
  const int progressAfter[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10};

  bool allAnswered = true;
  for (int step = 0; step < 11; ++step) {
    const std::optional<QString> command = steps[step]();
    if (!command) {
      allAnswered = false;
      MsgBox(QStringLiteral("The preset stopped: %1 has no selection any more, so nothing more was sent to the 7K4 "
                            "(the settings sent before stay in it). Choose %1 and click \"PRESET 7K4\" again.")
                 .arg(missing));
      break;
    }
    mdl.strLastReply = GetCommsReading(*MSComm7K4, *command, 2, 2);
    if (mdl.strLastReply == kBadCommsReading) {
      allAnswered = false;
      break;
    }
    pbaPreset7K4->setValue(progressAfter[step]);
  }

  if (allAnswered) {
    // Both go out even when the first is not answered: the registers are
    // already written and committing is what keeps them.
    mdl.strLastReply = GetCommsReading(*MSComm7K4, tx::SaveCommand(), 2, 2);
    pbaPreset7K4->setValue(11);
    mdl.strLastReply = GetCommsReading(*MSComm7K4, tx::CommitCommand(), 2, 2);
    pbaPreset7K4->setValue(12);
    pbaPreset7K4->setValue(0);

    mdl.blnFullRead = false;
    ReadSettings();
    mdl.blnFullRead = true;
  }
  pbaPreset7K4->setValue(0);
}
