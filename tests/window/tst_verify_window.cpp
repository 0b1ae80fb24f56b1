// VERIFY in the real window with scripted instruments: a run's readings as
// the record judges them, shown in the Verify row, and the permissible
// error kept for the next start. (The operation itself: tests/core.)

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/WindowHarness.h"

class TestVerifyWindow : public QObject {
  Q_OBJECT
 private slots:
  // A meter reading 0.312 with x1000 is a flow of 312 at full scale 1500;
  // X bits 5120 through the default table indicate 307.2, 0.32 % FS low.
  void theRowShowsTheRecordsResult() {
    QTemporaryDir dir;
    record::store::Recorder recorder;
    QVERIFY(recorder.beginSession(dir.filePath(QStringLiteral("record.sqlite")), {}));
    WindowHarness h(&recorder);
    window::FrmMain& w = h.start();
    ScriptedTransmitter tx(h.port7K4);
    ScriptedMeter meter(h.port9M2);
    w.station().model().setText(core::Model::Field::DisplayHigh, QStringLiteral("1500"));
    w.station().model().setText(core::Model::Field::DisplayUnit, QStringLiteral("ltr/min"));
    control<QComboBox>(w, "lstFlowTol")->setCurrentIndex(9);
    control<QComboBox>(w, "lst7K4Averages")->setCurrentIndex(1);  // 2 readings
    control<QRadioButton>(w, "optScaleType", 1)->setChecked(true);
    control<QRadioButton>(w, "optTimesTen")->setChecked(true);
    tx.loadDefaults();
    tx.setXBits(5120);
    meter.crlf = false;
    meter.line = QStringLiteral("FLOW RATE  : ") + QString::asprintf("%8.3f", 0.312);
    control<QPushButton>(w, "btnVerify", 0)->click();
    QCOMPARE(h.titles(), QStringList{QStringLiteral("SET FLOW")});
    const auto& run = *recorder.session().operations.back().verification;
    QCOMPARE(run.readings.size(), std::size_t(2));
    QCOMPARE(run.readings[0].reading.flow, 312.0);
    QCOMPARE(run.readings[0].reading.yBits, 5200.0);
    QCOMPARE(*run.readings[0].indicated, 307.2);
    QVERIFY(qAbs(run.result->errorFs + 0.32) < 1e-9);
    // Flows to the meter's decimals: "   0.312" times 1000 has none.
    QCOMPARE(control<QLabel>(w, "strVerifyReference", 0)->text(), QStringLiteral("312"));
    QCOMPARE(control<QLabel>(w, "strVerifyIndicated", 0)->text(), QStringLiteral("307"));
    QCOMPARE(control<QLabel>(w, "strVerifyError", 0)->text(), QStringLiteral("-0.320"));
    QCOMPARE(control<QLabel>(w, "strVerifyResult", 0)->text(), QStringLiteral("PASS"));
    // The Match Flow tab's row is untouched.
    QCOMPARE(control<QLabel>(w, "strActFlow", 0)->text(), QStringLiteral(" ----------"));

    // A reference meter past its due date is told where the runs are
    // taken, in red, and its runs get no decision.
    QLabel* overdue = control<QLabel>(w, "lblReferenceOverdue");
    QVERIFY(overdue->isHidden());
    record::store::Identity id;
    id.meterSerial = QStringLiteral("9M2-7");
    id.meterDue = QDate(2001, 1, 1);
    recorder.setIdentity(id);
    QTRY_VERIFY(!overdue->isHidden());
    QVERIFY2(overdue->text().contains(QStringLiteral("9M2-7 is past its calibration due date (2001-01-01)")),
             qPrintable(overdue->text()));
    QVERIFY(overdue->styleSheet().contains(QStringLiteral("color")));
    QCOMPARE(control<QLabel>(w, "strVerifyResult", 0)->text(), QStringLiteral("no decision"));
  }

  void thePermissibleErrorIsKept() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    QComboBox* list = control<QComboBox>(w, "lstPermissibleError");
    QCOMPARE(list->currentText(), QStringLiteral("1.0 %"));  // the first start
    list->setCurrentIndex(list->findText(QStringLiteral("0.25 %")));
    QCOMPARE(h.store.value(QStringLiteral("7K4 Quernvale"), QStringLiteral("Verify"), QStringLiteral("PERMISSIBLE"),
                           QString()),
             QStringLiteral("0.25 %"));
    h.w.reset();
    h.w = std::make_unique<window::FrmMain>(window::FrmMain::Parts{h.parts.station, h.parts.binding, h.store});
    h.w->setMessageSeam([&h](const window::MessageBoxRequest& r) {
      h.messages << r;
      return true;
    });
    h.w->Form_Load();  // the scripted ports stay with the first window: a port box or two
    QCOMPARE(control<QComboBox>(*h.w, "lstPermissibleError")->currentText(), QStringLiteral("0.25 %"));
  }
};

QTEST_MAIN(TestVerifyWindow)
#include "tst_verify_window.moc"
