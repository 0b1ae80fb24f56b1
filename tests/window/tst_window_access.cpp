// The window for an operator on the keyboard or with a screen reader.

#include <QAccessible>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include "support/Controls.h"
#include "support/WindowHarness.h"
#include "window/shared/InstructionPanel.h"
#include "window/tabs/InstructionTexts.h"

namespace {
// The name is read through the accessibility interface, as a screen reader gets it, so it can come
// from the control's own text even where the accessibleName property is empty. A widget without an
// interface gives an empty string.
QString accessibleName(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}
QString accessibleDescription(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Description) : QString();
}
// The focusable controls of one tab, in the order Tab visits them.
QStringList tabOrder(window::FrmMain& w, int tab) {
  control<QTabWidget>(w, "SSTab1")->setCurrentIndex(tab);
  QWidget* page = control<QTabWidget>(w, "SSTab1")->widget(tab);
  QStringList order;
  QWidget* start = control<QTabWidget>(w, "SSTab1")->tabBar();
  // The focus chain is a ring, so the walk ends when it is back at the tab bar. The guard of 500
  // steps ends it if the chain never gets there. Visibility is asked relative to the page, so a
  // control hidden inside it is left out whether or not the window itself is on screen.
  QWidget* x = start->nextInFocusChain();
  for (int guard = 0; x != start && guard < 500; ++guard, x = x->nextInFocusChain())
    if (page->isAncestorOf(x) && x->focusPolicy() & Qt::TabFocus && x->isEnabled() && x->isVisibleTo(page))
      order << x->objectName();
  return order;
}
}  // namespace

// Each test that touches a control starts a window of its own through WindowHarness, so what one
// test enables, uncovers or clicks does not reach the next.
class TestWindowAccess : public QObject {
  Q_OBJECT
 private slots:
  void listsAreNamedByTheirCaptions_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("transmitter port") << "Comm7K4"
                                      << "VKR7K4 PC Comm Port";
    QTest::newRow("meter port") << "Comm9M2"
                                << "VKR9M2 PC Comm Port";
    QTest::newRow("model") << "cbo7K4Model"
                           << "7K4 Model";
    QTest::newRow("full scale") << "txtFsdFlow"
                                << "FSD Flow Rdg";
    QTest::newRow("units") << "cboFlowUnits"
                           << "Flow Units";
    QTest::newRow("decimals") << "cboDecPoint"
                              << "Decimal Pnt";
    QTest::newRow("averages") << "lst7K4Averages"
                              << "Number of Readings to Average:";
    QTest::newRow("tolerance") << "lstFlowTol"
                               << "Flow Tollerence (FSD)";
    QTest::newRow("a SET button tells its row") << "btnSet_6"
                                                << "SET - 40%";
  }
  void listsAreNamedByTheirCaptions() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    WindowHarness h;
    window::FrmMain& w = h.start();
    // The fetched string named control hides the control<> helper within this function, so the
    // widget is looked up by its full object name, index suffix included (btnSet_6).
    QWidget* c = w.findChild<QWidget*>(control);
    QCOMPARE(c->accessibleName(), name);
    // A button speaks its own name, so the name is checked as the interface gives it, and no label
    // relation is asked for.
    if (qobject_cast<QPushButton*>(c)) {
      QCOMPARE(accessibleName(c), name);
      return;
    }
    // A screen reader on Linux names a list by its label relation.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
    QStringList labels;
    // Each relation pairs the related object's interface with the kind of relation. The caption
    // only has to be among the names found, so a further label on the same list does no harm.
    for (const auto& rel : a->relations(QAccessible::Label)) labels << rel.first->text(QAccessible::Name);
    QVERIFY2(labels.contains(name), qPrintable(labels.join(QLatin1Char('|'))));
  }

  void valueBoxesSpeakTheirValue() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    control<QLabel>(w, "dblGain")->setText(QStringLiteral("1.0000"));
    // The changing value is the name and the fixed caption the description. The text is set after
    // the window has started, so a name fixed at start would fail here.
    QCOMPARE(accessibleName(control<QLabel>(w, "dblGain")), QStringLiteral("1.0000"));
    QCOMPARE(accessibleDescription(control<QLabel>(w, "dblGain")), QStringLiteral("Gain Setting"));
    control<QLabel>(w, "LinBits", 7)->setText(QStringLiteral("15000"));
    QCOMPARE(accessibleName(control<QLabel>(w, "LinBits", 7)), QStringLiteral("15000"));
    QCOMPARE(accessibleDescription(control<QLabel>(w, "LinBits", 7)), QStringLiteral("Positive Y A:48, 60 %"));
    QCOMPARE(accessibleDescription(control<QLabel>(w, "strXBits", 0)), QStringLiteral("X - Bits, + 20%"));
  }

  void tabOrderFollowsTheLayout() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    QCOMPARE(tabOrder(w, 0), (QStringList{"Comm7K4", "Comm9M2", "optTimesTen"}));
    QCOMPARE(tabOrder(w, 1), (QStringList{"btnGet7K4", "btnResetLin"}));
    // Enabled after a full read, the preset panel is visited top to bottom.
    for (QWidget* c : control<QGroupBox>(w, "fraPreset7K4")->findChildren<QWidget*>()) c->setEnabled(true);
    // Qt keeps a child disabled while its parent is, so enabling the children in the loop is not
    // enough. Once the box is enabled too, those no longer disabled in their own right take
    // effect.
    control<QGroupBox>(w, "fraPreset7K4")->setEnabled(true);
    control<QPushButton>(w, "btnPreset7K4")->setEnabled(true);
    QCOMPARE(tabOrder(w, 1),
             (QStringList{"btnGet7K4", "btnPreset7K4", "cbo7K4Model", "optScaleType_0", "optScaleType_1", "txtFsdFlow",
                          "cboFlowUnits", "cboDecPoint", "btnResetLin"}));
  }

  void coveredControlsCannotBeReached() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    // Covered until the settings are read: nothing on the tab takes focus.
    QCOMPARE(tabOrder(w, 2), QStringList());
    // Only the covers are shown or hidden here, so what Tab reaches must follow from them alone.
    // With the first gone and the second up, the SET button of index 4 is reachable and that of
    // index 5 is not.
    control<QFrame>(w, "fraCoverMatchFlow")->setVisible(false);
    control<QFrame>(w, "fraCoverNegMatch")->setVisible(true);
    const QStringList lhz = tabOrder(w, 2);
    QVERIFY(lhz.contains(QStringLiteral("btnSet_4")));
    QVERIFY(!lhz.contains(QStringLiteral("btnSet_5")));
    QVERIFY(lhz.contains(QStringLiteral("btnZero7K4")));
    control<QFrame>(w, "fraCoverNegMatch")->setVisible(false);
    QVERIFY(tabOrder(w, 2).contains(QStringLiteral("btnSet_9")));
  }

  void instructionsBreakWhereTheirBlanksMeanIt() {
    // value() gives an empty string past the end of the list, so a text that is too short fails a
    // comparison here instead of reading out of range.
    const QStringList comm = window::InstructionPanel::displayText(window::kLabel1Text).split(QLatin1Char('\n'));
    QCOMPARE(comm.value(0), QStringLiteral("  Make sure the VKR9M2 has"));
    QCOMPARE(comm.value(1), QStringLiteral("the following RS232 settings:"));
    QCOMPARE(comm.value(2), QString());                           // a whole line of blanks
    QVERIFY(comm.contains(QStringLiteral("Baud Rate  = 9600")));  // two blanks of its own stay
    const QStringList cover = window::InstructionPanel::displayText(window::kLabel15Text).split(QLatin1Char('\n'));
    QCOMPARE(cover.value(0), QString());
    QCOMPARE(cover.value(1), QStringLiteral("Please make sure your VKR7K4 has the"));
    QCOMPARE(cover.last(), QStringLiteral("Use the '7K4 Settings' tab for this..."));
    WindowHarness h;
    window::FrmMain& w = h.start();
    QCOMPARE(control<QLabel>(w, "Label15")->text(), window::kLabel15Text);  // the text itself is untouched
  }

  void timesThousandStaysChosen() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    QVERIFY(!control<QRadioButton>(w, "optTimesTen")->isChecked());
    control<QRadioButton>(w, "optTimesTen")->click();
    QVERIFY(control<QRadioButton>(w, "optTimesTen")->isChecked());
    // The second click is the one that matters: a plain checkable button would switch off again,
    // but this choice has to stay on.
    control<QRadioButton>(w, "optTimesTen")->click();
    QVERIFY(control<QRadioButton>(w, "optTimesTen")->isChecked());
  }

  void enterActivatesTheFocusedButton() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    control<QTabWidget>(w, "SSTab1")->setCurrentIndex(2);
    control<QFrame>(w, "fraCoverMatchFlow")->setVisible(false);
    int clicks = 0;
    connect(control<QPushButton>(w, "btnZero7K4"), &QPushButton::clicked, [&] { ++clicks; });
    control<QPushButton>(w, "btnZero7K4")->setFocus();
    // By default a QPushButton outside a dialog answers Space but not Return, so the window has to
    // see to this key itself. Exactly one click is expected, which also catches a key handled
    // twice.
    QTest::keyClick(control<QPushButton>(w, "btnZero7K4"), Qt::Key_Return);
    QCOMPARE(clicks, 1);
  }
};

QTEST_MAIN(TestWindowAccess)
#include "tst_window_access.moc"
