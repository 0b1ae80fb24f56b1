// The window shows the station's model: each field in its own control,
// found by the control's name as an operator's tools see it.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "core/Inputs.h"
#include "link/RegisterTable.h"
#include "link/TransmitterCommands.h"
#include "support/Controls.h"
#include "support/WindowHarness.h"

using Field = core::Model::Field;

class TestBinding : public QObject {
  Q_OBJECT
 private slots:
  // Every text field set first, then every control read: a field shown in
  // another field's control leaves a value where it does not belong.
  void eachTextShowsInItsOwnControl() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    const struct {
      Field field;
      int index;
      const char* control;
    } rows[] = {{Field::Gain, 0, "dblGain"},           {Field::DpLow, 0, "dblDP_LO"},
                {Field::DpHigh, 0, "dblDP_HI"},        {Field::DisplayLow, 0, "dblDISP_LO"},
                {Field::DisplayHigh, 0, "dblDISP_HI"}, {Field::DisplayUnit, 0, "strDISP_UN"},
                {Field::Table, 0, "LinBits_0"},        {Field::Table, 7, "LinBits_7"},
                {Field::Table, 19, "LinBits_19"},      {Field::RowFlow, 0, "strActFlow_0"},
                {Field::RowFlow, 9, "strActFlow_9"},   {Field::RowY, 4, "strYBits_4"},
                {Field::RowX, 4, "strXBits_4"},        {Field::Counter, 0, "lblReadingNo"}};
    core::Model& model = w.station().model();
    for (const auto& r : rows) model.setText(r.field, QString::fromLatin1(r.control).left(12), r.index);
    for (const auto& r : rows)
      QCOMPARE(control<QLabel>(w, QString::fromLatin1(r.control))->text(), QString::fromLatin1(r.control).left(12));
  }

  void eachProgressShowsInItsOwnBar() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    core::Model& model = w.station().model();
    model.setValue(Field::ReadProgress, 9);
    model.setValue(Field::PresetProgress, 10);
    model.setValue(Field::ResetProgress, 11);
    QCOMPARE(control<QProgressBar>(w, "pbaGet7K4")->value(), 9);
    QCOMPARE(control<QProgressBar>(w, "pbaPreset7K4")->value(), 10);
    QCOMPARE(control<QProgressBar>(w, "pbaResetLin")->value(), 11);
  }

  // The flags show and hide (or enable) their controls both ways.
  void eachFlagShowsItsControls() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    core::Model& model = w.station().model();
    const auto shown = [&](const char* name) { return !control<QWidget>(w, name)->isHidden(); };
    for (bool on : {true, false}) {
      model.setFlag(Field::AbortShown, on);
      QCOMPARE(shown("btnAbort"), on);
      QCOMPARE(shown("lblAbortMsg"), on);
      model.setFlag(Field::MatchCovered, on);
      QCOMPARE(shown("fraCoverMatchFlow"), on);
      model.setFlag(Field::NegativeCovered, on);
      QCOMPARE(shown("fraCoverNegMatch"), on);
      model.setFlag(Field::PresetPanel, on);
      for (const char* name : {"lbl7K4Model", "cbo7K4Model", "lblFsdFlow", "txtFsdFlow", "optScaleType_0",
                               "optScaleType_1", "lblFlowUnits", "cboFlowUnits", "lblDecPoint", "cboDecPoint",
                               "btnPreset7K4", "pbaPreset7K4", "fraPreset7K4"})
        QVERIFY2(control<QWidget>(w, name)->isEnabled() == on, name);
    }
  }

  // The counter and ABORT stand at the row being matched: the counter at
  // the row's top (twips within "Match Sequence"), the abort caption 740
  // and the button 420 above it.
  void theMatchRunStandsAtItsRow_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top");  // 0: not stated here
    QTest::newRow("+ 20%") << 0 << 1020;
    QTest::newRow("+ 100%") << 4 << 2190;
    QTest::newRow("- 40%") << 6 << 0;
    QTest::newRow("- 60%") << 7 << 3330;
    QTest::newRow("- 100%") << 9 << 0;
  }
  void theMatchRunStandsAtItsRow() {
    QFETCH(int, row);
    QFETCH(int, top);
    WindowHarness h;
    window::FrmMain& w = h.start();
    core::Model& model = w.station().model();
    auto* counter = control<QLabel>(w, "lblReadingNo");
    auto* abortMsg = control<QLabel>(w, "lblAbortMsg");
    auto* abort = control<QPushButton>(w, "btnAbort");
    model.showMatchRun(row);
    QVERIFY(!counter->isHidden() && !abortMsg->isHidden() && !abort->isHidden());
    QCOMPARE(counter->y(), control<QLabel>(w, QStringLiteral("strActFlow_%1").arg(row))->y());
    if (top) QCOMPARE(window::FrmMain::Top(counter), top);
    QCOMPARE(window::FrmMain::Top(counter), window::FrmMain::Top(control<QLabel>(w, "strActFlow", row)));
    QCOMPARE(window::FrmMain::Top(abortMsg), window::FrmMain::Top(counter) - 740);
    QCOMPARE(window::FrmMain::Top(abort), window::FrmMain::Top(counter) - 420);
    model.setText(Field::Counter, QStringLiteral("Rdg (2 of 2) >"));
    model.showMatchRun(-1);
    model.setFlag(Field::AbortShown, false);
    QVERIFY(counter->isHidden());
    // Hidden, the counter keeps the caption and the place of its last run.
    QCOMPARE(counter->text(), QStringLiteral("Rdg (2 of 2) >"));
    QCOMPARE(counter->y(), control<QLabel>(w, QStringLiteral("strActFlow_%1").arg(row))->y());
  }

  // What the operations ask of the window's inputs is what its controls
  // hold, and what a Read settings puts into them shows there.
  void eachInputIsItsControl() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    core::IInputs& in = w.station().inputs();
    control<QComboBox>(w, "cbo7K4Model")->setCurrentIndex(3);
    QCOMPARE(in.modelRow(), 3);
    for (int i : {0, 1}) {
      control<QRadioButton>(w, "optScaleType", i)->setChecked(true);
      QCOMPARE(in.lhzScale(), i == 0);
    }
    control<QLineEdit>(w, "txtFsdFlow")->setText(QStringLiteral("150.5"));
    QCOMPARE(in.fullScaleText(), QStringLiteral("150.5"));
    control<QComboBox>(w, "cboDecPoint")->setCurrentIndex(2);
    QCOMPARE(in.decimalsRow(), 2);
    control<QComboBox>(w, "cboFlowUnits")->setCurrentIndex(14);
    QCOMPARE(in.unitRow(), 14);
    control<QComboBox>(w, "lst7K4Averages")->setCurrentIndex(4);
    QCOMPARE(in.readingsRow(), 4);
    // The tolerances "0.1 %" to "2.0 %", row by row.
    for (int row = 0; row < 20; ++row) {
      control<QComboBox>(w, "lstFlowTol")->setCurrentIndex(row);
      QCOMPARE(in.toleranceRow(), row);
      QCOMPARE(in.toleranceText(), QString::number((row + 1) / 10.0, 'f', 1) + QStringLiteral(" %"));
    }
    QVERIFY(!in.timesThousand());
    control<QRadioButton>(w, "optTimesTen")->setChecked(true);
    QVERIFY(in.timesThousand());
    control<QComboBox>(w, "lstPermissibleError")->setCurrentIndex(5);
    QCOMPARE(in.permissibleErrorRow(), 5);
    QCOMPARE(in.permissibleErrorText(), QStringLiteral("1.0 %"));

    in.setModelRow(1);
    QCOMPARE(control<QComboBox>(w, "cbo7K4Model")->currentIndex(), 1);
    for (bool lhz : {true, false}) {
      in.setLhzScale(lhz);
      QCOMPARE(control<QRadioButton>(w, "optScaleType", 0)->isChecked(), lhz);
      QCOMPARE(control<QRadioButton>(w, "optScaleType", 1)->isChecked(), !lhz);
    }
    in.setUnitRow(21);
    QCOMPARE(control<QComboBox>(w, "cboFlowUnits")->currentIndex(), 21);
    in.setDecimalsRow(4);
    QCOMPARE(control<QComboBox>(w, "cboDecPoint")->currentIndex(), 4);
  }

  // A full scale read from the transmitter shows whole, also beyond the
  // six characters the operator can type, so a preset judges the number
  // that was read; typing is still held to six.
  void aReadFullScaleLongerThanTheTypingLimitShowsWhole() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    QLineEdit* box = control<QLineEdit>(w, "txtFsdFlow");
    w.station().model().setFlag(Field::PresetPanel, true);  // as a full read leaves it
    for (const char* shown : {"1500.05", "-1500.5", "0.123456", "1500"}) {
      w.station().inputs().setFullScaleText(QString::fromLatin1(shown));
      QCOMPARE(box->text(), QString::fromLatin1(shown));
      QCOMPARE(w.station().inputs().fullScaleText(), QString::fromLatin1(shown));
      box->setFocus();
      box->selectAll();
      QTest::keyClicks(box, QStringLiteral("12345678"));
      QCOMPARE(box->text(), QStringLiteral("123456"));
    }
  }

  // While an operation runs its changes reach their controls in the waits
  // for the next replies, not at its end only; when it ends, before the
  // event loop runs again, every control shows what the model holds.
  void aRunningOperationShowsItsChangesAsItGoes() {
    WindowHarness h;
    ScriptedTransmitter tx(h.port7K4);
    tx.loadDefaults();
    window::FrmMain& w = h.start();
    const core::Model& model = w.station().model();
    QString gainShown, tableShown;
    const auto answer = h.port7K4.onWrite;
    h.port7K4.onWrite = [&](ScriptedPort& p, const QString& text) {
      if (text == comms::tx::ReadCommand(comms::tx::LinearTable::registerAt(19))) {
        gainShown = control<QLabel>(w, "dblGain")->text();
        tableShown = control<QLabel>(w, "LinBits_17")->text();
      }
      answer(p, text);
    };
    w.btnGet7K4_Click();
    QVERIFY(!model.text(Field::Gain).isEmpty());
    QCOMPARE(gainShown, model.text(Field::Gain));
    QCOMPARE(tableShown, model.text(Field::Table, 17));
    QCOMPARE(control<QLabel>(w, "LinBits_19")->text(), model.text(Field::Table, 19));
    QCOMPARE(control<QLabel>(w, "dblDISP_HI")->text(), model.text(Field::DisplayHigh));
    QCOMPARE(control<QProgressBar>(w, "pbaGet7K4")->value(), 0);
    QVERIFY(control<QWidget>(w, "cbo7K4Model")->isEnabled());
  }

  // The station and its binding outlive the window made on them: once the
  // window has gone, a question is declined without a box, the inputs read
  // as nothing chosen, and a change of the model reaches no control.
  void theStationOutlivesItsWindow() {
    WindowHarness h;
    h.start();
    const qsizetype atStart = h.messages.size();
    QVERIFY(h.parts.station.ask(QStringLiteral("Still there?")));  // answered OK through the window
    h.w.reset();
    QVERIFY(!h.parts.station.ask(QStringLiteral("Still there?")));
    QCOMPARE(h.messages.size(), atStart + 1);
    QCOMPARE(h.parts.binding.modelRow(), -1);
    QCOMPARE(h.parts.binding.toleranceText(), QString());
    h.parts.binding.setModelRow(3);
    h.parts.station.model().setText(Field::Gain, QStringLiteral("1"));
    h.parts.station.model().showMatchRun(2);
  }
};

QTEST_MAIN(TestBinding)
#include "tst_binding.moc"
