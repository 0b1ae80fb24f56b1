// The window shows the station's model: each field in its own control,
// found by the control's name as an operator's tools see it.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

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
    FrmMain& w = h.start();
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
    FrmMain& w = h.start();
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
    FrmMain& w = h.start();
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
      for (const char* name : {"btnPreset7K4", "txtFsdFlow", "cbo7K4Model", "cboDecPoint", "fraPreset7K4"})
        QVERIFY2(control<QWidget>(w, name)->isEnabled() == on, name);
    }
  }

  // The counter and ABORT stand at the row being matched.
  void theMatchRunStandsAtItsRow() {
    WindowHarness h;
    FrmMain& w = h.start();
    core::Model& model = w.station().model();
    auto* counter = control<QLabel>(w, "lblReadingNo");
    for (int row : {0, 6, 9}) {
      model.showMatchRun(row);
      QVERIFY(!counter->isHidden());
      QVERIFY(!control<QPushButton>(w, "btnAbort")->isHidden());
      QCOMPARE(counter->y(), control<QLabel>(w, QStringLiteral("strActFlow_%1").arg(row))->y());
    }
    model.showMatchRun(-1);
    QVERIFY(counter->isHidden());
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
