// Read settings: fetches the configuration registers and the linearisation
// table, shows them on the "7K4 Settings" tab and, on a full read, fills the
// preset panel and uncovers the Match Flow tab.

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <optional>

#include "common/Numbers.h"
#include "link/TransmitterCommands.h"
#include "shell/FrmMain.h"

namespace {

// A value the window cannot show or use stops the read before anything of
// it is shown; the operator learns which register sent what.
QString rejectedReply(int reg, const QString& received, const QString& why) {
  return QStringLiteral(
             "The VKR7K4 sent \"%1\" for register %2, which %3.\n"
             "Reading stopped here; reading writes nothing to the transmitter.")
      .arg(tx::ReadableReply(received), tx::RegisterNumber(reg), why);
}

QString notANumber() { return QStringLiteral("is not a number"); }
QString outside(int first, int last) { return QStringLiteral("is outside %1..%2").arg(first).arg(last); }

}  // namespace

void FrmMain::btnGet7K4_Click() {
  Operation op(*this);
  if (!op) return;
  ReadSettings();
}

void FrmMain::ReadSettings() {
  // One exchange: the reply lands in strLastReply; false ends the run.
  const auto read = [this](int reg) {
    mdl.strLastReply = GetCommsReading(*MSComm7K4, tx::ReadCommand(reg), 2, 2);
    return mdl.strLastReply != kBadCommsReading;
  };
  const auto reject = [this](int reg, const QString& why) { MsgBox(rejectedReply(reg, mdl.strLastReply, why)); };

  // Every way out of the sequence leads to the progress bar's reset below.
  [&] {
    // Gain.
    if (!read(tx::kRegGain)) return;
    dblGain->setText(num::Fixed4Grouped(tx::DecodeGain(mdl.strLastReply)));
    pbaGet7K4->setValue(1);

    // Pressure unit u: an index into strDPUnits.
    if (!read(tx::kRegPressureUnit)) return;
    const int lastDpUnit = int(mdl.strDPUnits.size()) - 1;
    const std::optional<qint16> u = tx::DecodeIndex(mdl.strLastReply);
    if (!u || *u < 0 || *u > lastDpUnit) return reject(tx::kRegPressureUnit, outside(0, lastDpUnit));
    pbaGet7K4->setValue(2);

    // Pressure decimals d of unit u.
    if (!read(tx::kRegPressureDecimals)) return;
    pbaGet7K4->setValue(3);
    const std::optional<qint32> packed = tx::DecodePackedDecimals(mdl.strLastReply);
    if (!packed) return reject(tx::kRegPressureDecimals, QStringLiteral("does not fit 32 bits"));
    const int d = tx::PressureDecimals(*packed, *u);
    const QString dpUnit = QStringLiteral(" ") + mdl.strDPUnits[*u];

    // DP low and DP high.
    if (!read(tx::kRegDpLow)) return;
    const std::optional<double> dpLowCount = tx::DecodeDpCount(mdl.strLastReply);
    if (!dpLowCount) return reject(tx::kRegDpLow, notANumber());
    const double dpLow = tx::Scaled(*dpLowCount, d);
    dblDP_LO->setText(num::General(dpLow) + dpUnit);
    pbaGet7K4->setValue(4);

    if (!read(tx::kRegDpHigh)) return;
    const std::optional<double> dpHighCount = tx::DecodeDpCount(mdl.strLastReply);
    if (!dpHighCount) return reject(tx::kRegDpHigh, notANumber());
    dblDP_HI->setText(num::General(tx::Scaled(*dpHighCount, d)) + dpUnit);
    pbaGet7K4->setValue(5);

    // Display decimals p: only what cboDecPoint can show, and so what a
    // preset can write back, is taken, on a partial read as well.
    if (!read(tx::kRegDisplayDecimals)) return;
    const int lastDecPoint = cboDecPoint->count() - 1;
    if (!num::StrictNumber(mdl.strLastReply)) return reject(tx::kRegDisplayDecimals, notANumber());
    const std::optional<qint16> p = tx::DecodeDisplayDecimals(mdl.strLastReply);
    if (!p || *p < 0 || *p > lastDecPoint) return reject(tx::kRegDisplayDecimals, outside(0, lastDecPoint));
    pbaGet7K4->setValue(6);

    // Display low and high.
    if (!read(tx::kRegDisplayLow)) return;
    dblDISP_LO->setText(num::General(tx::Scaled(tx::DecodeDisplayCount(mdl.strLastReply), *p)));
    pbaGet7K4->setValue(7);

    if (!read(tx::kRegDisplayHigh)) return;
    dblDISP_HI->setText(num::General(tx::Scaled(tx::DecodeDisplayCount(mdl.strLastReply), *p)));
    pbaGet7K4->setValue(8);

    // Display unit f: an index into strFlowUnits.
    if (!read(tx::kRegDisplayUnit)) return;
    const int lastFlowUnit = int(mdl.strFlowUnits.size()) - 1;
    const std::optional<qint16> f = tx::DecodeIndex(mdl.strLastReply);
    if (!f || *f < 0 || *f > lastFlowUnit) return reject(tx::kRegDisplayUnit, outside(0, lastFlowUnit));
    strDISP_UN->setText(mdl.strFlowUnits[*f]);

    // The linearisation table.
    for (int i = 0; i < tx::kTableSize; ++i) {
      pbaGet7K4->setValue(9 + i);
      const int reg = tx::kRegTableFirst + i;
      if (!read(reg)) return;
      const std::optional<double> value = tx::DecodeTableValue(mdl.strLastReply);
      if (!value) return reject(reg, notANumber());
      LinBits[i]->setText(num::General(*value));
    }

    if (mdl.blnFullRead) {
      // Range model, from the first of the range-model constants.
      if (!read(tx::kRegRangeConstants)) return;
      pbaGet7K4->setValue(29);
      const double range = tx::Scaled(tx::DecodeRangeCount(mdl.strLastReply), d);
      if (const std::optional<int> row = tx::IdentifyRangeModel(range)) setListIndex(cbo7K4Model, *row);

      // The preset panel. In the exclusive group the second option's
      // setting is what clears the first on the CZ scale.
      const bool lhz = dpLow == 0.0;
      optScaleType[0]->setChecked(lhz);
      optScaleType[1]->setChecked(!lhz);
      showFullScaleFlow(dblDISP_HI->text());
      setListIndex(cboFlowUnits, *f);
      setListIndex(cboDecPoint, *p);
      for (QWidget* c : std::initializer_list<QWidget*>{
               lbl7K4Model, cbo7K4Model, lblFsdFlow, txtFsdFlow, optScaleType[0], optScaleType[1], lblFlowUnits,
               cboFlowUnits, lblDecPoint, cboDecPoint, btnPreset7K4, pbaPreset7K4, fraPreset7K4})
        c->setEnabled(true);
      fraCoverMatchFlow->setVisible(false);
    }

    // The negative rows are covered on the LHZ scale; every match row is
    // cleared, as what it showed belongs to the table just read.
    fraCoverNegMatch->setVisible(optScaleType[0]->isChecked());
    for (int j = 0; j < 10; ++j) {
      strActFlow[j]->setText(kClearedRow);
      strYBits[j]->setText(kClearedRow);
      strXBits[j]->setText(kClearedRow);
    }
  }();

  pbaGet7K4->setValue(0);
}
