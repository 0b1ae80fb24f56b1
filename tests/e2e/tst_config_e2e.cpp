// Get 7K4 Settings and Reset Linear Table through the real serial layer,
// against the simulated transmitter on its pseudo-terminal.

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "support/Controls.h"
#include "support/SimStation.h"

using sim::Instr;

namespace {

// The program with COM1 and COM2 on the simulator's ptys.
struct Station : SimStation {
  // Gathers the prompt of each message box met so far, so that a failed check can print what the
  // operator was told.
  QStringList prompts() const {
    QStringList p;
    for (const auto& m : messages) p << m.prompt;
    return p;
  }
};

}  // namespace

class TestConfigE2E : public QObject {
  Q_OBJECT
 private slots:
  void getSettingsShowsTheTransmittersConfiguration() {
    Station s;
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.messages.isEmpty());
    // Both values are set before the click because the window has to get them by reading. 12345 in
    // register 8 must appear as 1234.5, with one decimal place, and 14321 in register 45 as the
    // third table entry.
    QVERIFY(s.sim.setRegister(8, QStringLiteral("12345")));
    QVERIFY(s.sim.setRegister(45, QStringLiteral("14321")));
    // Empties the log of received bytes, so that the comparison below covers the click's commands
    // alone.
    s.sim.clearLog();

    control<QPushButton>(*s.w, "btnGet7K4")->click();
    QVERIFY2(s.messages.isEmpty(), qPrintable(s.prompts().join('\n')));
    QByteArray expected;
    // The order of the list is part of the check, since the whole byte stream is compared.
    // Register numbers are padded to two digits: 3 goes out as "!VE 03".
    for (int reg : {30, 3, 40, 4, 5, 6, 7, 8, 10})
      expected += "!VE " + QByteArray::number(reg).rightJustified(2, '0') + '\r';
    for (int reg = 43; reg <= 62; ++reg) expected += "!VE " + QByteArray::number(reg) + '\r';
    expected += "!VE 32\r";
    QCOMPARE(s.sim.received(Instr::Transmitter), expected);

    QCOMPARE(control<QLabel>(*s.w, "dblGain")->text(), QStringLiteral("1.0000"));
    QCOMPARE(control<QLabel>(*s.w, "dblDP_LO")->text(), QStringLiteral("0 Pa"));
    QCOMPARE(control<QLabel>(*s.w, "dblDP_HI")->text(), QStringLiteral("2500 Pa"));
    QCOMPARE(control<QLabel>(*s.w, "dblDISP_LO")->text(), QStringLiteral("0"));
    QCOMPARE(control<QLabel>(*s.w, "dblDISP_HI")->text(), QStringLiteral("1234.5"));
    QCOMPARE(control<QLabel>(*s.w, "strDISP_UN")->text(), QStringLiteral("ltr/min"));
    // LinBits is indexed from register 43, so index 2 is register 45, set above, and index 19 is
    // register 62, the last of the table.
    QCOMPARE(control<QLabel>(*s.w, "LinBits", 2)->text(), QStringLiteral("14321"));
    QCOMPARE(control<QLabel>(*s.w, "LinBits", 19)->text(), QStringLiteral("25000"));
    QCOMPARE(control<QProgressBar>(*s.w, "pbaGet7K4")->value(), 0);

    // Identified as "K4 2500 Pa"; the preset panel ready; Match Flow open
    // with the negative rows covered on this LHZ scale.
    QCOMPARE(control<QComboBox>(*s.w, "cbo7K4Model")->currentIndex(), 3);
    QVERIFY(control<QRadioButton>(*s.w, "optScaleType", 0)->isChecked());
    QCOMPARE(control<QLineEdit>(*s.w, "txtFsdFlow")->text(), QStringLiteral("1234.5"));
    QCOMPARE(control<QComboBox>(*s.w, "cboFlowUnits")->currentIndex(), 14);
    QCOMPARE(control<QComboBox>(*s.w, "cboDecPoint")->currentIndex(), 1);
    QVERIFY(control<QGroupBox>(*s.w, "fraPreset7K4")->isEnabled() &&
            control<QPushButton>(*s.w, "btnPreset7K4")->isEnabled());
    QVERIFY(control<QFrame>(*s.w, "fraCoverMatchFlow")->isHidden());
    QVERIFY(!control<QFrame>(*s.w, "fraCoverNegMatch")->isHidden());
  }

  void resetWritesTheDefaultTable() {
    Station s;
    QVERIFY2(s.started, qPrintable(s.error));
    // Gives each register a value other than its default, 4300 to 6200, so a write that was left
    // out would show. Register 50 gets 5000, for example, but its default is 15000.
    for (int reg = 43; reg <= 62; ++reg) QVERIFY(s.sim.setRegister(reg, QString::number(reg * 100)));
    s.sim.clearLog();

    control<QPushButton>(*s.w, "btnResetLin")->click();
    QCOMPARE(s.messages.size(), 1);
    QCOMPARE(s.messages[0].title, QStringLiteral("CONFIRM!"));
    // No Read settings before it: the table is read first, then written,
    // then each register read back.
    QByteArray expected, check;
    for (int reg = 43; reg <= 62; ++reg) expected += "!VE " + QByteArray::number(reg) + '\r';
    // Writes go point by point across the four rows, not in register order: 43, 48, 53, 58, then
    // 44, 49 and so on. For k = 1 and base 48 the command is "!SE 49  10000", with two spaces.
    for (int k = 0; k < 5; ++k)
      for (int base : {43, 48, 53, 58}) {
        expected += "!SE " + QByteArray::number(base + k) + "  " + QByteArray::number(5000 * (k + 1)) + '\r';
        check += "!VE " + QByteArray::number(base + k) + '\r';
      }
    // The read-back follows the writes' order, and only after !SU and !SC.
    expected += "!SU\r!SC\r" + check;
    QCOMPARE(s.sim.received(Instr::Transmitter), expected);
    for (int i = 0; i < 20; ++i) {
      // The default repeats every five registers: i = 7 is register 50, the third of its row, so
      // 5000 * 3 = 15000.
      const QString value = QString::number(5000 * (i % 5 + 1));
      QCOMPARE(s.sim.registerValue(43 + i), value);
      QCOMPARE(control<QLabel>(*s.w, "LinBits", i)->text(), value);
    }
    QCOMPARE(control<QProgressBar>(*s.w, "pbaResetLin")->value(), 0);
  }
};

QTEST_MAIN(TestConfigE2E)
#include "tst_config_e2e.moc"
