// Startup of the real window: the stored choices, the ports and the state
// the operator finds.

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QtTest>

#include "isolation/PrivateFolders.h"
#include "support/Controls.h"
#include "support/WindowHarness.h"
#include "window/tabs/InstructionTexts.h"

namespace {
// Expected for a refused list row as well as for a port that fails to open, so a bad FLOWTOL or
// AVER7K4 is reported with this wording too.
const QString kError = QStringLiteral("One or more of the COMM ports selected appear to be invalid");
// Inserts straight into the map rather than through save(), so the saves counter stays 0 and still
// proves that startup writes nothing. Call it before h.start(), which is when the window reads its
// choices.
void store(WindowHarness& h, const QString& key, const QString& value) {
  h.store.values.insert(QStringLiteral("7K4 Quernvale/Startup/") + key, value);
}
}  // namespace

// Apart from theStoreIsReadAsText, each test builds its own WindowHarness, prepares settings or
// ports on it, and only then calls start(); nothing carries over from one test to the next. The
// harness then holds what the window did: messages shown, saves made, ports opened.
class TestStartup : public QObject {
  Q_OBJECT
 private slots:
  void firstStartUsesTheDefaults() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    QCOMPARE(w.windowTitle(), QStringLiteral("Vkr7K4 Flow Matching Utility      Version: 1.2"));
    QCOMPARE(control<QComboBox>(w, "Comm7K4")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(control<QComboBox>(w, "Comm9M2")->currentText(), QStringLiteral("COM2"));
    QCOMPARE(control<QComboBox>(w, "lstFlowTol")->currentText(), QStringLiteral("1.0 %"));
    QCOMPARE(control<QComboBox>(w, "lst7K4Averages")->currentText(), QStringLiteral("30"));
    QVERIFY(h.messages.isEmpty());
    // Falling back to a default must not store it: a first start leaves the settings as empty as
    // it found them.
    QCOMPARE(h.store.saves, 0);
    QVERIFY(h.port7K4.PortOpen());
    QVERIFY(h.port9M2.PortOpen());
    QCOMPARE(h.port7K4.CommPort(), 1);
    QCOMPARE(h.port9M2.CommPort(), 2);
    // The order is baud rate, parity, data bits, stop bits. The two devices differ in speed alone,
    // so swapped ports would show here.
    QCOMPARE(h.port7K4.settings, QStringLiteral("2400,N,8,1"));
    QCOMPARE(h.port9M2.settings, QStringLiteral("9600,N,8,1"));
    QCOMPARE(h.port7K4.inputLen, 1);
    QCOMPARE(h.port9M2.inputLen, 1);
    QVERIFY(!w.initialising());
  }

  void theOperatorFindsTheWindowAsDrawn() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    QVERIFY(w.isVisible());
    QCOMPARE(control<QTabWidget>(w, "SSTab1")->currentIndex(), 0);
    QCOMPARE(control<QTabWidget>(w, "SSTab1")->tabText(0), QStringLiteral("COMM Settings"));
    QCOMPARE(control<QTabWidget>(w, "SSTab1")->tabText(1), QStringLiteral("7K4 Settings"));
    QCOMPARE(control<QTabWidget>(w, "SSTab1")->tabText(2), QStringLiteral("Match Flow"));
    // isHidden() asks for the widget's own flag. isVisible() would be false for anything on a tab
    // page that is not in front, and the first page is the current one here, so it could not tell
    // a raised cover from a lowered one.
    QVERIFY(!control<QFrame>(w, "fraCoverMatchFlow")->isHidden());
    QVERIFY(control<QFrame>(w, "fraCoverNegMatch")->isHidden());
    QVERIFY(!control<QGroupBox>(w, "fraPreset7K4")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "btnPreset7K4")->isEnabled());
    QVERIFY(!control<QProgressBar>(w, "pbaPreset7K4")->isEnabled());
    QVERIFY(control<QPushButton>(w, "btnGet7K4")->isEnabled());
    QVERIFY(control<QPushButton>(w, "btnResetLin")->isEnabled());
    QVERIFY(control<QLabel>(w, "lblReadingNo")->isHidden() && control<QLabel>(w, "lblAbortMsg")->isHidden() &&
            control<QPushButton>(w, "btnAbort")->isHidden());
    const std::pair<QProgressBar*, int> bars[] = {{control<QProgressBar>(w, "pbaGet7K4"), 29},
                                                  {control<QProgressBar>(w, "pbaPreset7K4"), 12},
                                                  {control<QProgressBar>(w, "pbaResetLin"), 20}};
    // A new QProgressBar has maximum 100 and value -1, so these checks fail if startup leaves a
    // bar unset.
    for (auto [bar, max] : bars) {
      QCOMPARE(bar->minimum(), 0);
      QCOMPARE(bar->maximum(), max);
      QCOMPARE(bar->value(), 0);
    }
    QCOMPARE(control<QComboBox>(w, "cboFlowUnits")->count(), 34);
    QCOMPARE(control<QComboBox>(w, "cboFlowUnits")->itemText(0), QStringLiteral("Pa"));
    QCOMPARE(control<QComboBox>(w, "cboFlowUnits")->itemText(33), QStringLiteral("cc/hour"));
    // A combo box selects row 0 by itself when its first item is added, so -1 holds only if the
    // selection is cleared after filling.
    QCOMPARE(control<QComboBox>(w, "cboFlowUnits")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(w, "cbo7K4Model")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(w, "cboDecPoint")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(w, "lstFlowTol")->count(), 20);
    QCOMPARE(control<QComboBox>(w, "lstFlowTol")->itemText(19), QStringLiteral("2.0 %"));
    QCOMPARE(control<QComboBox>(w, "lst7K4Averages")->count(), 50);
    for (int i = 0; i < 20; ++i) QCOMPARE(control<QLabel>(w, "LinBits", i)->text(), QStringLiteral("00000"));
    for (int i = 0; i < 10; ++i) {
      QCOMPARE(control<QLabel>(w, "strActFlow", i)->text(), QStringLiteral(" ----------"));
      QCOMPARE(control<QPushButton>(w, "btnSet", i)->objectName(), QStringLiteral("btnSet_%1").arg(i));
    }
    QCOMPARE(control<QLabel>(w, "Label3")->text(), window::kLabel3Text);
    QVERIFY(control<QLabel>(w, "Label1")->text().endsWith(QStringLiteral("Output Type = Nornal")));
    // Top() does not answer in pixels: 3900 would lie far below the bottom edge of the main
    // window, which is 552 high.
    QCOMPARE(window::FrmMain::Top(control<QLabel>(w, "strActFlow", 4)), 2190);
    QCOMPARE(window::FrmMain::Top(control<QPushButton>(w, "btnSet", 9)), 3900);
    // An indexed control is an ordinary child named with an underscore and its index, counted from
    // 0, so both lookups must reach the same object.
    QVERIFY(w.findChild<QLabel*>(QStringLiteral("LinBits_12")) == control<QLabel>(w, "LinBits", 12));
  }

  // The value is the text as stored, list the object name of the combo box it sets, row the
  // expected selection (-1 for none), and errors the number of messages. For FLOWTOL and AVER7K4
  // the stored number is the row itself; for the ports it is the port number, one more than the
  // row.
  void storedChoicesAreRestoredByTheRule_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("errors");
    // 0 - 1 = -1 is accepted as no selection, so the list raises no message and the single error
    // is the port's.
    QTest::newRow("COMM7K4 0: no row, port number 0 fails") << "COMM7K4"
                                                            << "0"
                                                            << "Comm7K4" << -1 << 1;
    // One is subtracted before rounding: 2.5 - 1 = 1.5, which goes to the even 2. Rounding first
    // would give 2 - 1 = row 1.
    QTest::newRow("COMM9M2 2.5: ties to even") << "COMM9M2"
                                               << "2.5"
                                               << "Comm9M2" << 2 << 0;
    // 3.5 - 1 = 2.5 also goes to 2, so both halves end on the same row. Rounding first would give
    // 4 - 1 = row 3.
    QTest::newRow("COMM9M2 3.5: ties to even") << "COMM9M2"
                                               << "3.5"
                                               << "Comm9M2" << 2 << 0;
    // Two messages: the list refuses the row, then the port fails to open. A bad FLOWTOL or
    // AVER7K4 has no port behind it and gives one.
    QTest::newRow("COMM7K4 9: beyond the list") << "COMM7K4"
                                                << "9"
                                                << "Comm7K4" << -1 << 2;
    QTest::newRow("COMM7K4 text") << "COMM7K4"
                                  << "COM1"
                                  << "Comm7K4" << -1 << 2;
    // The comma is not taken as a decimal separator. This is also the text the real store returns
    // for a value QSettings holds as the list 1 and 5.
    QTest::newRow("COMM7K4 comma") << "COMM7K4"
                                   << "1,5"
                                   << "Comm7K4" << -1 << 2;
    QTest::newRow("COMM7K4 huge") << "COMM7K4"
                                  << "1e300"
                                  << "Comm7K4" << -1 << 2;
    QTest::newRow("FLOWTOL 25: beyond the list") << "FLOWTOL"
                                                 << "25"
                                                 << "lstFlowTol" << -1 << 1;
    // -1 is a legal index meaning no selection, so it passes silently where 25 is refused.
    QTest::newRow("FLOWTOL -1: no selection, no message") << "FLOWTOL"
                                                          << "-1"
                                                          << "lstFlowTol" << -1 << 0;
    QTest::newRow("FLOWTOL blanks around") << "FLOWTOL"
                                           << " 4 "
                                           << "lstFlowTol" << 4 << 0;
    QTest::newRow("AVER7K4 not a number") << "AVER7K4"
                                          << "thirty"
                                          << "lst7K4Averages" << -1 << 1;
    // No subtraction here: 4.5 itself rounds to the even 4.
    QTest::newRow("AVER7K4 fraction to even") << "AVER7K4"
                                              << "4.5"
                                              << "lst7K4Averages" << 4 << 0;
    // 40000 exceeds 32767, the largest signed 16-bit number, and must end as an ordinary error
    // with no row selected.
    QTest::newRow("AVER7K4 beyond 16 bits") << "AVER7K4"
                                            << "40000"
                                            << "lst7K4Averages" << -1 << 1;
    QTest::newRow("AVER7K4 empty") << "AVER7K4"
                                   << ""
                                   << "lst7K4Averages" << -1 << 1;
  }
  void storedChoicesAreRestoredByTheRule() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, list);
    QFETCH(int, row);
    QFETCH(int, errors);
    WindowHarness h;
    store(h, key, value);
    window::FrmMain& w = h.start();
    QCOMPARE(w.findChild<QComboBox*>(list)->currentIndex(), row);
    QCOMPARE(h.messages.size(), errors);
    for (const auto& m : h.messages) {
      QCOMPARE(m.prompt, kError);
      QCOMPARE(m.title, QStringLiteral("ERROR!"));
      QCOMPARE(m.buttons, window::MsgButtons::Ok);
    }
    // A refused value is not overwritten with a default or a corrected one.
    QCOMPARE(h.store.saves, 0);
    QVERIFY(!w.initialising());
  }

  // COMM7K4 is not stored and defaults to 1, so both ports ask for COM1. The 7K4 port gets it and
  // the 9M2 port is refused; its row is valid, hence one message and not two.
  void bothPortsOnOneNumberGiveOneError() {
    WindowHarness h;
    store(h, QStringLiteral("COMM9M2"), QStringLiteral("1"));
    h.start();
    QCOMPARE(h.messages.size(), 1);
    QCOMPARE(h.messages[0].title, QStringLiteral("ERROR!"));
    QVERIFY(h.port7K4.PortOpen());
    QVERIFY(!h.port9M2.PortOpen());
    QVERIFY(!h.messages[0].detail.isEmpty());
  }

  // With no existing ports both opens fail, one message each. Startup must still run to its end,
  // or initialising() would stay true.
  void missingPortsLeaveTheWindowUsable() {
    WindowHarness h;
    h.port7K4.existing.clear();
    h.port9M2.existing.clear();
    window::FrmMain& w = h.start();
    QCOMPARE(h.titles(), (QStringList{QStringLiteral("ERROR!"), QStringLiteral("ERROR!")}));
    QVERIFY(!h.port7K4.PortOpen() && !h.port9M2.PortOpen());
    QVERIFY(control<QPushButton>(w, "btnGet7K4")->isEnabled());
    QVERIFY(!w.initialising());
  }

  void theStoreIsReadAsText() {
    // The real store, in this test's private settings folder: values that
    // QSettings would turn into lists or numbers come back as the text that
    // is stored.
    QSettings raw(QSettings::UserScope, QStringLiteral("7K4 Quernvale"));
    // This must stay ahead of clear(): a failed QVERIFY leaves the function, so settings outside
    // the private folder are never wiped.
    QVERIFY(raw.fileName().startsWith(testsupport::privateRoot() + u'/'));
    raw.clear();
    // QVariant turns a list of two strings into empty text, so a plain toString() in the store
    // would lose this value; the parts have to be joined with a comma.
    raw.setValue(QStringLiteral("Startup/COMM7K4"), QStringList{QStringLiteral("1"), QStringLiteral("5")});
    raw.setValue(QStringLiteral("Startup/AVER7K4"), 7);
    raw.sync();
    common::QSettingsStore s;
    QCOMPARE(s.value(QStringLiteral("7K4 Quernvale"), QStringLiteral("Startup"), QStringLiteral("COMM7K4"),
                     QStringLiteral("1")),
             QStringLiteral("1,5"));
    QCOMPARE(s.value(QStringLiteral("7K4 Quernvale"), QStringLiteral("Startup"), QStringLiteral("AVER7K4"),
                     QStringLiteral("29")),
             QStringLiteral("7"));
    // FLOWTOL was not written after clear(), so the fallback passed in comes back.
    QCOMPARE(s.value(QStringLiteral("7K4 Quernvale"), QStringLiteral("Startup"), QStringLiteral("FLOWTOL"),
                     QStringLiteral("9")),
             QStringLiteral("9"));
    s.save(QStringLiteral("7K4 Quernvale"), QStringLiteral("Startup"), QStringLiteral("FLOWTOL"), QStringLiteral("3"));
    // A second store object reads the value, so it cannot come from something kept in s. The
    // fallback 9 differs from the saved 3, so a lost save would show.
    QCOMPARE(common::QSettingsStore().value(QStringLiteral("7K4 Quernvale"), QStringLiteral("Startup"),
                                            QStringLiteral("FLOWTOL"), QStringLiteral("9")),
             QStringLiteral("3"));
  }
};

// Supplies main() with the QApplication that widgets need, and runs the private slots as tests.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
