// VERIFY on the real window with scripted instruments: what it refuses
// before anything goes out, the table it reads when it does not know it,
// the x1000 readings taken as a match takes them, and the permissible
// error kept for the next start.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "record/store/Recorder.h"
#include "support/Controls.h"
#include "support/WindowHarness.h"

namespace {

QString meterLine(double flow) { return QStringLiteral("FLOW RATE  : ") + QString::asprintf("%8.3f", flow); }

// The window with its Match Flow inputs set as a Read settings of a 0..1000
// ltr/min CZ transmitter leaves them (without running one), the default
// table in the transmitter and nothing of it known.
struct Bench {
  explicit Bench(const QString& fs = QStringLiteral("1000"), record::store::Recorder* recorder = nullptr)
      : h(recorder), w(h.start()), tx(h.port7K4), meter(h.port9M2) {
    w.station().model().setText(core::Model::Field::DisplayHigh, fs);
    w.station().model().setText(core::Model::Field::DisplayUnit, QStringLiteral("ltr/min"));
    control<QComboBox>(w, "lstFlowTol")->setCurrentIndex(9);
    control<QComboBox>(w, "lst7K4Averages")->setCurrentIndex(1);  // 2 readings
    control<QRadioButton>(w, "optScaleType", 1)->setChecked(true);
    tx.loadDefaults();
    meter.crlf = false;
  }
  void verify(int row) { control<QPushButton>(w, "btnVerify", row)->click(); }
  QStringList tableReads() const {
    QStringList c;
    for (int reg = 43; reg <= 62; ++reg) c << QStringLiteral("!VE %1").arg(reg);
    return c;
  }

  WindowHarness h;
  FrmMain& w;
  ScriptedTransmitter tx;
  ScriptedMeter meter;
};

}  // namespace

class TestPointVerify : public QObject {
  Q_OBJECT
 private slots:
  void refusals_data() {
    QTest::addColumn<QString>("fs");
    QTest::addColumn<int>("mpeRow");
    QTest::addColumn<QString>("entry43");  // what register 43 holds
    QTest::addColumn<bool>("readsTable");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("no full scale") << "" << 5 << "5000" << false
                                   << "The full scale flow (Display High) is empty, not a number or zero.\r\n\r\n"
                                      "Please read the 7K4 settings with 'Get 7K4 Settings' on the '7K4 Settings' "
                                      "tab before verifying.";
    QTest::newRow("no permissible error") << "1000" << -1 << "5000" << false
                                          << "Please choose a Permissible Error (FSD) before verifying.";
    QTest::newRow("a table entry no number")
        << "1000" << 5 << "OK" << true
        << "The linearisation table the VKR7K4 holds gives no indicated flow: on a side, an entry is not a whole "
           "number or its X bits do not rise from 20 % to 100 %.\n\nMatch the points, or reset the table, before "
           "verifying.";
    QTest::newRow("X bits that do not rise") << "1000" << 5 << "12000" << true
                                             << "The linearisation table the VKR7K4 holds gives no indicated flow: on "
                                                "a side, an entry is not a whole number or its X bits do not rise "
                                                "from 20 % to 100 %.\n\nMatch the points, or reset the table, "
                                                "before verifying.";
  }
  void refusals() {
    QFETCH(QString, fs);
    QFETCH(int, mpeRow);
    QFETCH(QString, entry43);
    QFETCH(bool, readsTable);
    QFETCH(QString, prompt);
    Bench b(fs);
    control<QComboBox>(b.w, "lstPermissibleError")->setCurrentIndex(mpeRow);
    b.tx.registers[43] = entry43;
    b.verify(0);
    QCOMPARE(b.h.titles(), QStringList{QStringLiteral("CANNOT VERIFY!")});
    QCOMPARE(b.h.prompts(), QStringList{prompt});
    QCOMPARE(b.tx.commands, readsTable ? b.tableReads() : QStringList{});
    QVERIFY(b.h.port9M2.writes.isEmpty());
    QVERIFY(!b.w.operationRunning());
  }

  // The table is read once; Cancel at the prompt then sends nothing more.
  void theTableIsReadBeforeThePrompt() {
    Bench b;
    b.h.answer = [](const MessageBoxRequest&) { return false; };
    b.verify(7);
    QCOMPARE(b.h.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(b.h.prompts(), QStringList{QStringLiteral("Please set a flow between -590 ltr/min  and  -610 ltr/min")});
    QCOMPARE(b.tx.commands, b.tableReads());
    b.tx.commands.clear();
    b.verify(7);
    QVERIFY(b.tx.commands.isEmpty());
    QVERIFY(b.h.port9M2.writes.isEmpty());
  }

  // The readings as a match takes them: the x1000 step included. A meter
  // reading 0.312 with x1000 is a flow of 312 at full scale 1500; X bits
  // 5120 through the default table indicate 307.2, 0.32 % FS low.
  void readingsAsForAMatch() {
    record::store::Recorder recorder;
    Bench b(QStringLiteral("1500"), &recorder);
    control<QRadioButton>(b.w, "optTimesTen")->setChecked(true);
    b.meter.line = meterLine(0.312);
    b.tx.setXBits(5120);
    b.verify(0);
    QCOMPARE(b.h.titles(), QStringList{QStringLiteral("SET FLOW")});
    QStringList expected = b.tableReads();
    expected << QStringLiteral("!M") << QStringLiteral("!M");
    QCOMPARE(b.tx.commands, expected);
    const auto& run = *recorder.session().operations.back().verification;
    QCOMPARE(run.readings.size(), std::size_t(2));
    QCOMPARE(run.readings[0].reading.flow, 312.0);
    QCOMPARE(run.readings[0].reading.yBits, 5200.0);
    QCOMPARE(*run.readings[0].indicated, 307.2);
    QVERIFY(qAbs(run.result->errorFs + 0.32) < 1e-9);
    QCOMPARE(control<QLabel>(b.w, "strVerifyReference", 0)->text(), QStringLiteral("312.000"));
    QCOMPARE(control<QLabel>(b.w, "strVerifyIndicated", 0)->text(), QStringLiteral("307.200"));
    QCOMPARE(control<QLabel>(b.w, "strVerifyError", 0)->text(), QStringLiteral("-0.320"));
    QCOMPARE(control<QLabel>(b.w, "strVerifyResult", 0)->text(), QStringLiteral("PASS"));
    // The Match Flow tab's row is untouched.
    QCOMPARE(control<QLabel>(b.w, "strActFlow", 0)->text(), QStringLiteral(" ----------"));
  }

  void thePermissibleErrorIsKept() {
    WindowHarness h;
    FrmMain& w = h.start();
    QComboBox* list = control<QComboBox>(w, "lstPermissibleError");
    QCOMPARE(list->currentText(), QStringLiteral("1.0 %"));  // the first start
    list->setCurrentIndex(list->findText(QStringLiteral("0.25 %")));
    QCOMPARE(h.store.value(QStringLiteral("7K4 Quernvale"), QStringLiteral("Verify"), QStringLiteral("PERMISSIBLE"),
                           QString()),
             QStringLiteral("0.25 %"));
    h.w.reset();
    h.w = std::make_unique<FrmMain>(FrmMain::Parts{h.parts.station, h.parts.binding, h.store});
    h.w->setMessageSeam([&h](const MessageBoxRequest& r) {
      h.messages << r;
      return true;
    });
    h.w->Form_Load();  // the scripted ports stay with the first window: a port box or two
    QCOMPARE(control<QComboBox>(*h.w, "lstPermissibleError")->currentText(), QStringLiteral("0.25 %"));
  }
};

QTEST_MAIN(TestPointVerify)
#include "tst_pointverify.moc"
