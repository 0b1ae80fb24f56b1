// The port and option lists in the real window, on scripted ports: what a
// choice opens, what it saves, and what it refuses.

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include "support/Controls.h"
#include "support/WindowHarness.h"

namespace {

QString stored(WindowHarness& h, const QString& key) {
  return h.store.values.value(QStringLiteral("7K4 Quernvale/Startup/") + key);
}

// The operator picks a row: the list shows it, then reports the choice.
void choose(QComboBox* list, int row) {
  list->setCurrentIndex(row);
  emit list->activated(row);
}

}  // namespace

class TestPortSelection : public QObject {
  Q_OBJECT
 private slots:
  void aPortChoice_data() {
    QTest::addColumn<bool>("transmitter");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("opens");
    QTest::newRow("7K4 to COM4") << true << 3 << true;
    QTest::newRow("9M2 to COM8") << false << 7 << true;
    QTest::newRow("7K4 to a missing COM7") << true << 6 << false;
    QTest::newRow("9M2 to a missing COM7") << false << 6 << false;
    QTest::newRow("7K4 to COM2, held by the 9M2") << true << 1 << false;
    QTest::newRow("9M2 to COM1, held by the 7K4") << false << 0 << false;
    QTest::newRow("7K4 to COM1 again") << true << 0 << true;
    QTest::newRow("9M2 to COM2 again") << false << 1 << true;
  }
  void aPortChoice() {
    QFETCH(bool, transmitter);
    QFETCH(int, row);
    QFETCH(bool, opens);
    WindowHarness h;
    h.port7K4.existing.erase(7);
    h.port9M2.existing.erase(7);
    window::FrmMain& w = h.start();
    ScriptedPort& port = transmitter ? h.port7K4 : h.port9M2;
    ScriptedPort& other = transmitter ? h.port9M2 : h.port7K4;
    QComboBox* list = transmitter ? control<QComboBox>(w, "Comm7K4") : control<QComboBox>(w, "Comm9M2");
    const QString key = transmitter ? QStringLiteral("COMM7K4") : QStringLiteral("COMM9M2");
    const int otherPort = other.CommPort();
    const int closesBefore = port.closes;
    const int opensBefore = port.opens;

    choose(list, row);

    QCOMPARE(port.closes, closesBefore + 1);
    QCOMPARE(port.CommPort(), row + 1);
    QCOMPARE(port.PortOpen(), opens);
    QCOMPARE(list->currentIndex(), row);
    if (opens) {
      QCOMPARE(port.opens, opensBefore + 1);
      QVERIFY(h.messages.isEmpty());
      QCOMPARE(stored(h, key), QString::number(row + 1));
      QCOMPARE(h.store.saves, 1);
    } else {
      QCOMPARE(h.messages.size(), 1);
      QCOMPARE(h.messages[0].prompt, QStringLiteral("COM%1 is not available!").arg(row + 1));
      QCOMPARE(h.messages[0].title, QStringLiteral("What you doing?"));
      QCOMPARE(h.messages[0].buttons, window::MsgButtons::Ok);
      QCOMPARE(h.messages[0].detail, port.errorString());
      QVERIFY(!h.messages[0].detail.isEmpty());
      QCOMPARE(h.store.saves, 0);
    }
    // The other instrument keeps its port whatever happened.
    QVERIFY(other.PortOpen());
    QCOMPARE(other.CommPort(), otherPort);
  }

  // After a refused choice the store keeps the last port that opened, and the
  // next good choice works from the closed port.
  void aGoodChoiceAfterARefusedOne() {
    WindowHarness h;
    h.port7K4.existing.erase(7);
    window::FrmMain& w = h.start();
    choose(control<QComboBox>(w, "Comm7K4"), 3);
    choose(control<QComboBox>(w, "Comm7K4"), 6);
    QVERIFY(!h.port7K4.PortOpen());
    QCOMPARE(stored(h, QStringLiteral("COMM7K4")), QStringLiteral("4"));
    choose(control<QComboBox>(w, "Comm7K4"), 4);
    QVERIFY(h.port7K4.PortOpen());
    QCOMPARE(h.port7K4.CommPort(), 5);
    QCOMPARE(stored(h, QStringLiteral("COMM7K4")), QStringLiteral("5"));
    QCOMPARE(h.messages.size(), 1);
  }

  void optionListsSaveTheirRow_data() {
    QTest::addColumn<bool>("tolerance");
    QTest::addColumn<int>("row");
    QTest::newRow("FLOWTOL first") << true << 0;
    QTest::newRow("FLOWTOL last") << true << 19;
    QTest::newRow("AVER7K4 first") << false << 0;
    QTest::newRow("AVER7K4 last") << false << 49;
  }
  void optionListsSaveTheirRow() {
    QFETCH(bool, tolerance);
    QFETCH(int, row);
    WindowHarness h;
    window::FrmMain& w = h.start();
    choose(tolerance ? control<QComboBox>(w, "lstFlowTol") : control<QComboBox>(w, "lst7K4Averages"), row);
    QCOMPARE(stored(h, tolerance ? QStringLiteral("FLOWTOL") : QStringLiteral("AVER7K4")), QString::number(row));
    QCOMPARE(h.store.saves, 1);
    QVERIFY(h.messages.isEmpty());
    // Option lists leave the ports alone.
    QCOMPARE(h.port7K4.closes + h.port9M2.closes, 0);
  }

  // The lists are clicked while startup still runs: here at its last step,
  // the 7K4's port open and the 9M2's failing. The clicks move no port and
  // store nothing.
  void nothingHappensWhileInitialising() {
    WindowHarness h;
    h.port9M2.existing.erase(2);
    QList<bool> selected;  // while initialising, then each list's selection
    h.answer = [&](const window::MessageBoxRequest&) {
      window::FrmMain& w = *h.w;
      selected << w.initialising();
      for (const char* list : {"Comm7K4", "Comm9M2", "lstFlowTol", "lst7K4Averages"})
        selected << w.setListIndex(control<QComboBox>(w, list), 4);
      return true;
    };
    window::FrmMain& w = h.start();
    QCOMPARE(selected, QList<bool>(5, true));
    QVERIFY(!w.initialising());
    QCOMPARE(h.store.saves, 0);
    QCOMPARE(h.port7K4.closes + h.port9M2.closes, 0);
    QCOMPARE(h.port7K4.CommPort(), 1);
    QCOMPARE(h.port9M2.CommPort(), 2);
    QCOMPARE(h.prompts(), QStringList{QStringLiteral("One or more of the COMM ports selected appear to be invalid")});
  }

  // A port choice while an operation exchanges is refused: the list shows the
  // port in use again, the port is not touched, and the operation finishes.
  void aPortChoiceDuringAnOperationIsRefused() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    ScriptedTransmitter tx(h.port7K4);
    tx.loadDefaults();
    control<QComboBox>(w, "cbo7K4Model")->setCurrentIndex(3);
    control<QLineEdit>(w, "txtFsdFlow")->setText(QStringLiteral("150.5"));
    control<QComboBox>(w, "cboDecPoint")->setCurrentIndex(1);
    control<QComboBox>(w, "cboFlowUnits")->setCurrentIndex(14);
    bool chosen = false;
    h.clock.onWait = [&](qint64) {
      if (chosen || tx.commands.size() != 3) return;
      chosen = true;
      choose(control<QComboBox>(w, "Comm7K4"), 5);
      choose(control<QComboBox>(w, "Comm9M2"), 6);
    };
    w.btnPreset7K4_Click();
    QVERIFY(chosen);
    QCOMPARE(control<QComboBox>(w, "Comm7K4")->currentIndex(), 0);
    QCOMPARE(control<QComboBox>(w, "Comm9M2")->currentIndex(), 1);
    QCOMPARE(h.port7K4.closes + h.port9M2.closes, 0);
    QVERIFY(h.port7K4.PortOpen() && h.port9M2.PortOpen());
    QCOMPARE(h.store.saves, 0);
    QVERIFY(h.messages.isEmpty());
    QCOMPARE(tx.commands.value(12), QStringLiteral("!SC"));
    // Once the operation is over the choice works again.
    choose(control<QComboBox>(w, "Comm7K4"), 5);
    QCOMPARE(h.port7K4.CommPort(), 6);
    QCOMPARE(stored(h, QStringLiteral("COMM7K4")), QStringLiteral("6"));
  }
};

QTEST_MAIN(TestPortSelection)
#include "tst_portselection.moc"
