// How the real window draws its controls (offscreen): fonts, fills and the
// room the text has inside its frame, read from the pixels painted.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "support/Controls.h"
#include "support/WindowHarness.h"
#include "window/shared/InstructionPanel.h"
#include "window/tabs/InstructionTexts.h"

namespace {

QImage painted(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool isInk(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 3 * 110; }

// The box, inside the 1 px frame, that holds all dark (text) pixels of the
// image; empty when there are none.
QRect inkBounds(const QImage& image, int rows = -1) {
  QRect box;
  const int bottom = rows < 0 ? image.height() - 1 : qMin(image.height() - 1, rows);
  for (int y = 1; y < bottom; ++y)
    for (int x = 1; x < image.width() - 1; ++x)
      if (isInk(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

QRect placedAt(int left, int top, int width, int height) {
  return {window::FrmMain::twips(left), window::FrmMain::twips(top), window::FrmMain::twips(width),
          window::FrmMain::twips(height)};
}

// Counts the paints a progress bar gets, and the value it showed last.
struct PaintCounter : QObject {
  explicit PaintCounter(QProgressBar* bar) : bar_(bar) { bar->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++count;
      lastValue = bar_->value();
    }
    return false;
  }
  QProgressBar* bar_;
  int count = 0;
  int lastValue = -1;
};

}  // namespace

class TestWindowLook : public QObject {
  Q_OBJECT
 private slots:
  void onlyTheRowValuesAndButtonsAreBold() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    for (int i = 0; i < 10; ++i) {
      QVERIFY2(!control<QLabel>(w, "Label13", i)->font().bold(),
               qPrintable(control<QLabel>(w, "Label13", i)->objectName()));
      QCOMPARE(control<QLabel>(w, "Label13", i)->font().pointSizeF(), 8.25);
      QVERIFY(control<QLabel>(w, "strActFlow", i)->font().bold() && control<QLabel>(w, "strXBits", i)->font().bold() &&
              control<QPushButton>(w, "btnSet", i)->font().bold());
    }
  }

  void abortIsAFlatLightRedButton() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    control<QFrame>(w, "fraCoverMatchFlow")->hide();
    control<QTabWidget>(w, "SSTab1")->setCurrentIndex(2);
    control<QPushButton>(w, "btnAbort")->show();
    const QImage image = painted(control<QPushButton>(w, "btnAbort"));
    const QRect text = inkBounds(image);
    QVERIFY(!text.isEmpty());  // the caption is drawn
    // Left of the caption, from just below the top edge to just above the
    // bottom one: one colour, the button's own.
    for (int y = 3; y < image.height() - 3; ++y)
      for (int x = 4; x < text.left() - 2; ++x)
        QVERIFY2(image.pixel(x, y) == qRgb(255, 128, 128),
                 qPrintable(QStringLiteral("(%1,%2) is %3").arg(x).arg(y).arg(QColor(image.pixel(x, y)).name())));
  }

  // The panels stay where they are drawn; their text keeps clear of the
  // frame, and a panel's leading blanks indent its first line.
  void instructionTextKeepsOffTheFrame() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    const struct {
      QLabel* panel;
      QRect at;
    } panels[] = {{control<QLabel>(w, "Label1"), placedAt(150, 300, 3255, 2895)},
                  {control<QLabel>(w, "Label3"), placedAt(150, 300, 3255, 3255)},
                  {control<QLabel>(w, "Label14"), placedAt(270, 1620 - 390, 6675, 1035)},
                  {control<QLabel>(w, "Label15"), placedAt(660, 660, 5445, 2955)}};
    std::optional<int> label3Left;
    for (const auto& p : panels) {
      const QString name = p.panel->objectName();
      QCOMPARE(p.panel->geometry(), p.at);
      const QImage image = painted(p.panel);
      const QRect ink = inkBounds(image);
      QVERIFY2(!ink.isEmpty(), qPrintable(name));
      QVERIFY2(ink.left() >= 4 && ink.top() >= 3,
               qPrintable(QStringLiteral("%1: text at (%2,%3)").arg(name).arg(ink.left()).arg(ink.top())));
      QVERIFY2(ink.right() <= image.width() - 5 && ink.bottom() <= image.height() - 4, qPrintable(name));
      if (p.panel == control<QLabel>(w, "Label3")) label3Left = inkBounds(image, ink.top() + 8).left();
    }
    // "    Zero ..." against "  Make ...": two blanks further in.
    QVERIFY(
        window::InstructionPanel::displayText(window::kLabel14Text).startsWith(QStringLiteral("    Zero your 7K4")));
    const QImage label14 = painted(control<QLabel>(w, "Label14"));
    const int label14Left = inkBounds(label14, inkBounds(label14).top() + 8).left();
    QVERIFY2(label14Left >= *label3Left + 4, qPrintable(QStringLiteral("%1 vs %2").arg(label14Left).arg(*label3Left)));
  }

  void theReadingNumberStaysInsideItsBorder() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    control<QFrame>(w, "fraCoverMatchFlow")->hide();
    control<QTabWidget>(w, "SSTab1")->setCurrentIndex(2);
    control<QLabel>(w, "lblReadingNo")->show();
    for (const QString& caption : {QStringLiteral("Rdg (16 of 30) >"), QStringLiteral("Rdg (50 of 50) >")}) {
      control<QLabel>(w, "lblReadingNo")->setText(caption);
      const QImage image = painted(control<QLabel>(w, "lblReadingNo"));
      // The border itself, then at least two pixels of background.
      const QRect ink = inkBounds(image);
      QVERIFY2(ink.left() >= 3 && ink.right() <= image.width() - 4,
               qPrintable(QStringLiteral("%1: text from %2 to %3 in %4")
                              .arg(caption)
                              .arg(ink.left())
                              .arg(ink.right())
                              .arg(image.width())));
    }
    QCOMPARE(control<QLabel>(w, "lblReadingNo")->geometry(), placedAt(120, 1020, 1275, 225));
  }

  // A progress bar's new value is painted by the event loop (in the next
  // exchange's wait), not at once between one reply and the next command;
  // steps that come in quick succession share a paint, and the last one
  // is always painted.
  void aProgressStepIsPaintedLater_data() {
    QTest::addColumn<int>("field");
    QTest::newRow("Get 7K4 Settings") << int(core::Model::Field::ReadProgress);
    QTest::newRow("PRESET 7K4") << int(core::Model::Field::PresetProgress);
    QTest::newRow("Reset linear table") << int(core::Model::Field::ResetProgress);
  }
  void aProgressStepIsPaintedLater() {
    QFETCH(int, field);
    WindowHarness h;
    window::FrmMain& w = h.start();
    const auto f = core::Model::Field(field);
    QProgressBar* bar = f == core::Model::Field::ReadProgress     ? control<QProgressBar>(w, "pbaGet7K4")
                        : f == core::Model::Field::PresetProgress ? control<QProgressBar>(w, "pbaPreset7K4")
                                                                  : control<QProgressBar>(w, "pbaResetLin");
    bar->setEnabled(true);
    control<QTabWidget>(w, "SSTab1")->setCurrentIndex(1);  // 7K4 Settings: all three bars
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(bar->isVisible());
    QCoreApplication::processEvents();
    PaintCounter paints(bar);
    w.station().model().setValue(f, 1);
    QCOMPARE(bar->value(), 1);
    QCOMPARE(paints.count, 0);
    QTRY_VERIFY(paints.count > 0);
    QCOMPARE(paints.lastValue, 1);

    const int before = paints.count;
    const int last = bar->maximum();
    QVERIFY(last >= 10);
    for (int v = 2; v <= last; ++v) {
      w.station().model().setValue(f, v);
      QCOMPARE(bar->value(), v);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // all that is due, paints included
    }
    QTRY_COMPARE(paints.lastValue, last);
    QVERIFY2(paints.count - before < last - 1, qPrintable(QString::number(paints.count - before)));
  }

  // The real box: its lines start at the left and none is broken, so the
  // blanks that lead the second and third lines read as an indent; the text
  // is what was asked.
  void aBoxShowsItsLinesFromTheLeft() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    w.setMessageSeam({});
    const QString text =
        QStringLiteral("SORRY, the average flow is out side the selected tollerence level or the\r\n") +
        QStringLiteral("             pressure tubing connected to your Vkr7K4 is reversed.\r\n\r\n") +
        QStringLiteral("                                            Please try again.");
    QString shown;
    Qt::Alignment alignment;
    int linesDrawn = 0;
    QTimer hand;
    hand.setInterval(5);
    connect(&hand, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      hand.stop();
      shown = box->text();
      for (auto* l : box->findChildren<QLabel*>())
        if (l->text() == text) {
          alignment = l->alignment();
          linesDrawn = l->height() / l->fontMetrics().lineSpacing();
        }
      box->button(QMessageBox::Ok)->click();
    });
    hand.start();
    QVERIFY(w.MsgBox(text, window::MsgButtons::Ok, QStringLiteral("FLOW OUTSIDE TOLLERENCE!")));
    QCOMPARE(shown, text);
    QVERIFY(alignment & Qt::AlignLeft);
    QVERIFY(!(alignment & Qt::AlignHCenter));
    QCOMPARE(linesDrawn, 4);  // three lines and the empty one, none broken
  }

  // A line far wider than the screen wraps inside it: every word is shown,
  // none beyond the screen's edge.
  void aLongLineWrapsWithinTheScreen() {
    WindowHarness h;
    window::FrmMain& w = h.start();
    w.setMessageSeam({});
    QString text = QStringLiteral("The lab database cannot be reached:");
    for (int i = 0; i < 60; ++i) text += QStringLiteral(" word%1").arg(i);
    text += QStringLiteral(" END");
    int screenWidth = 0, boxRight = 0, labelHeight = 0, lineSpacing = 1;
    bool wraps = false, allShown = false;
    QTimer hand;
    hand.setInterval(5);
    connect(&hand, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      hand.stop();
      screenWidth = box->screen()->availableGeometry().width();
      boxRight = box->frameGeometry().width();
      for (auto* l : box->findChildren<QLabel*>())
        if (l->text() == text) {
          wraps = l->wordWrap();
          labelHeight = l->height();
          lineSpacing = l->fontMetrics().lineSpacing();
          // What the label needs at its width, against what it has.
          const QRect needed =
              l->fontMetrics().boundingRect(QRect(0, 0, l->contentsRect().width(), 100000),
                                            wraps ? int(Qt::TextWordWrap) : 0, text);
          allShown = needed.width() <= l->contentsRect().width() && needed.height() <= l->contentsRect().height() &&
                     l->mapTo(box, QPoint(l->width(), 0)).x() <= box->width();
        }
      box->button(QMessageBox::Ok)->click();
    });
    hand.start();
    QVERIFY(w.MsgBox(text, window::MsgButtons::Ok, QStringLiteral("CALIBRATION RECORD")));
    QVERIFY(wraps && allShown);
    QVERIFY2(boxRight <= screenWidth, qPrintable(QStringLiteral("%1 > %2").arg(boxRight).arg(screenWidth)));
    QVERIFY2(labelHeight >= 2 * lineSpacing, qPrintable(QString::number(labelHeight)));  // on more than one line
  }
};

QTEST_MAIN(TestWindowLook)
#include "tst_window_look.moc"
