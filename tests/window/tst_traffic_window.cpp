// The Traffic window on a byte log: one row a transaction, the port filter,
// the text and hex views, following the log live, and Save as text.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "record/store/Recorder.h"
#include "record/store/TrafficRecord.h"
#include "support/Controls.h"
#include "support/FakeClock.h"
#include "support/MemorySettingsStore.h"
#include "window/record/RecordTab.h"
#include "window/record/RecordWindow.h"
#include "window/traffic/TrafficModel.h"
#include "window/traffic/TrafficWindow.h"

using namespace comms::traffic;

namespace {

struct Fixture {
  FakeClock clock;
  TrafficLog log{clock, kDefaultCapacity, [] { return qint64(1'798'000'000'000); }};

  // One GetCommsReading as the taps log it: the reply in two pieces.
  void exchange(Line line, const QByteArray& out, const QByteArray& in, int lines, bool timeOut = false) {
    log.mark(line, Kind::Begin, lines);
    log.data(line, Kind::Out, out.constData(), out.size());
    clock.advanceMs(30);
    const qsizetype half = in.size() / 2;
    log.data(line, Kind::In, in.constData(), half);
    clock.advanceMs(25);  // past the chunk gap: a second entry
    log.data(line, Kind::In, in.constData() + half, in.size() - half);
    clock.advanceMs(timeOut ? 2000 : 1);
    log.mark(line, timeOut ? Kind::TimeOut : Kind::End, timeOut ? lines - 1 : lines);
    clock.advanceMs(100);
  }
  // Register 30 read, a reading, and the meter timing out on its reply's LF.
  void session() {
    exchange(Line::Transmitter, "!VE 30\r", "!VE 30\r10000\r", 2);
    exchange(Line::Transmitter, "!M\r", QByteArray("!M\rXBITS\x01 READING: 05000\r", 25), 2);
    exchange(Line::Meter, "T", "FLOW RATE : +300.0 L/M\r", 2, true);
  }
};

// The pixels a widget's paint events cover, from the last reset of `area`.
struct PaintedArea : QObject {
  explicit PaintedArea(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) area += r.width() * r.height();
    return false;
  }
  qint64 area = 0;
};

QString cell(const window::TrafficWindow& w, int row, int column) {
  return control<QTableView>(w, "tblTransactions")->model()->index(row, column).data().toString();
}
int rowsOf(const window::TrafficWindow& w) { return control<QTableView>(w, "tblTransactions")->model()->rowCount(); }

}  // namespace

class TestTrafficWindow : public QObject {
  Q_OBJECT

 private slots:
  // The rows under each filter: port, command, reply lines, duration, result.
  void rowsUnderEachFilter_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("rows");  // "port|command|reply|ms|result"
    const QString r30 = QStringLiteral("7K4|!VE 30<CR>|!VE 30 | 10000|56.0|ok");
    const QString rM = QStringLiteral("7K4|!M<CR>|!M | XBITS\x01 READING: 05000|56.0|ok");
    const QString rT = QStringLiteral("9M2|T|FLOW RATE : +300.0 L/M|2055.0|time-out after 1 line(s)");
    QTest::newRow("both") << 0 << QStringList{r30, rM, rT};
    QTest::newRow("7K4") << 1 << QStringList{r30, rM};
    QTest::newRow("9M2") << 2 << QStringList{rT};
  }
  void rowsUnderEachFilter() {
    QFETCH(int, filter);
    QFETCH(QStringList, rows);
    Fixture f;
    f.session();
    window::TrafficWindow w;
    w.follow(&f.log);
    control<QComboBox>(w, "cboPort")->setCurrentIndex(filter);
    QStringList got;
    for (int r = 0; r < rowsOf(w); ++r)
      got << QStringList{cell(w, r, window::TrafficWindow::Port), cell(w, r, window::TrafficWindow::Command),
                         cell(w, r, window::TrafficWindow::Reply), cell(w, r, window::TrafficWindow::Duration),
                         cell(w, r, window::TrafficWindow::Result)}
                 .join(u'|');
    QCOMPARE(got, rows);
    QVERIFY(!cell(w, 0, window::TrafficWindow::Time).isEmpty());
  }

  // The selected transaction's chunks with their times, as text or as hex.
  void bytesAsTextAndHex() {
    Fixture f;
    f.session();
    window::TrafficWindow w;
    w.follow(&f.log);
    control<QCheckBox>(w, "chkFollow")->setChecked(false);
    control<QTableView>(w, "tblTransactions")->selectRow(1);
    auto* txtBytes = control<QPlainTextEdit>(w, "txtBytes");
    QCOMPARE(txtBytes->toPlainText(), QStringLiteral("    +0.0 ms  out  !M<CR>\n"
                                                     "   +30.0 ms  in   !M<CR>XBITS<01> RE\n"
                                                     "   +55.0 ms  in   ADING: 05000<CR>\n"));
    control<QRadioButton>(w, "optHex")->setChecked(true);
    QCOMPARE(txtBytes->toPlainText(), QStringLiteral("    +0.0 ms  out  21 4d 0d\n"
                                                     "   +30.0 ms  in   21 4d 0d 58 42 49 54 53 01 20 52 45\n"
                                                     "   +55.0 ms  in   41 44 49 4e 47 3a 20 30 35 30 30 30 0d\n"));
  }

  // While following, what the log takes appears (and is selected) at the
  // next poll; unticked, the rows stay as they were until ticked again.
  void followsTheLogLive() {
    Fixture f;
    window::TrafficWindow w;
    w.follow(&f.log);
    QCOMPARE(rowsOf(w), 0);
    f.exchange(Line::Transmitter, "!Z\r", "!Z\r", 1);
    w.refresh();
    QCOMPARE(rowsOf(w), 1);
    f.log.mark(Line::Meter, Kind::Begin, 2);
    f.log.data(Line::Meter, Kind::Out, "T", 1);
    w.refresh();
    QCOMPARE(rowsOf(w), 2);
    QCOMPARE(cell(w, 1, window::TrafficWindow::Result), QStringLiteral("waiting"));
    QCOMPARE(control<QTableView>(w, "tblTransactions")->currentIndex().row(), 1);

    auto* chkFollow = control<QCheckBox>(w, "chkFollow");
    chkFollow->setChecked(false);
    f.exchange(Line::Transmitter, "!SU\r", "!SU\r", 1);
    w.refresh();
    QCOMPARE(rowsOf(w), 2);
    chkFollow->setChecked(true);
    QCOMPARE(rowsOf(w), 3);
    auto* lblSummary = control<QLabel>(w, "lblSummary");
    QVERIFY2(lblSummary->text().startsWith(QStringLiteral("3 transaction(s), 15 byte(s)")),
             qPrintable(lblSummary->text()));
  }

  // A long session: each look appends the transactions added since the
  // last and updates only the one still open; nothing shown is rebuilt.
  void appendsWhatTheLogAdded() {
    Fixture f;
    for (int i = 0; i < 1000; ++i) f.exchange(Line::Transmitter, "!M\r", "!M\rM 1\r", 2);
    window::TrafficWindow w;
    w.follow(&f.log);
    QCOMPARE(rowsOf(w), 1000);
    QSignalSpy resets(w.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(w.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(w.model(), &QAbstractItemModel::dataChanged);

    f.exchange(Line::Transmitter, "!Z\r", "!Z\r", 1);
    f.log.mark(Line::Meter, Kind::Begin, 2);
    f.log.data(Line::Meter, Kind::Out, "T", 1);
    w.refresh();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0].value(1).toInt(), 1000);
    QCOMPARE(inserted[0].value(2).toInt(), 1001);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(cell(w, 1001, window::TrafficWindow::Result), QStringLiteral("waiting"));

    f.log.data(Line::Meter, Kind::In, "+1\r", 3);
    f.log.mark(Line::Meter, Kind::End, 1);
    w.refresh();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0].value(0).toModelIndex().row(), 1001);
    QCOMPARE(changed[0].value(1).toModelIndex().row(), 1001);
    QCOMPARE(cell(w, 1001, window::TrafficWindow::Reply), QStringLiteral("+1"));
    QCOMPARE(cell(w, 1001, window::TrafficWindow::Result), QStringLiteral("ok"));
    QCOMPARE(resets.size(), 0);
    QCOMPARE(rowsOf(w), 1002);
    QCOMPARE(control<QTableView>(w, "tblTransactions")->currentIndex().row(), 1001);
    auto* lblSummary = control<QLabel>(w, "lblSummary");
    QVERIFY2(lblSummary->text().startsWith(QStringLiteral("1002 transaction(s), 10010 byte(s)")),
             qPrintable(lblSummary->text()));
  }

  // What the screen shows after each look at the log is what painting the
  // whole window afresh shows: the rows added, the one that took more and
  // the selection moved are all painted, each cell's text as laid out once.
  // Once the table is full, a look paints those rows, not all it shows,
  // and the scroll bar at its end follows within a second.
  void showsOnScreenWhatItHolds() {
    Fixture f;
    window::TrafficWindow w;
    w.follow(&f.log);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* tblTransactions = control<QTableView>(w, "tblTransactions");
    QScrollBar* bar = tblTransactions->verticalScrollBar();
    PaintedArea painted(tblTransactions->viewport()), barPainted(bar);
    QScreen* screen = w.screen();
    const auto settle = [&] {
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    const auto shown = [&] { return screen->grabWindow(w.winId()).toImage(); };
    const auto afresh = [&] {
      w.repaint();
      tblTransactions->viewport()->repaint();
      return shown();
    };
    const auto withoutBar = [&](QImage image) {
      QPainter(&image).fillRect(QRect(bar->mapTo(&w, QPoint(0, 0)) * image.devicePixelRatio(),
                                      bar->size() * image.devicePixelRatio()),
                                Qt::magenta);
      return image;
    };
    int barPaints = 0;
    for (int step = 0; step < 40; ++step) {
      // Some looks add a row, some several, one finishes the meter's open
      // row (while it is open, only the transmitter talks).
      for (int i = 0; i < step % 3; ++i)
        f.exchange(step % 2 && step % 5 != 1 ? Line::Meter : Line::Transmitter, "!VE 30\r",
                   "!VE 30\r" + QByteArray::number(10000 + step) + "\r", 2);
      if (step % 5 == 0) {
        f.log.mark(Line::Meter, Kind::Begin, 1);
        f.log.data(Line::Meter, Kind::Out, "T", 1);
      }
      // The open row as painted: it must look otherwise once it is done.
      QImage openRow;
      const auto rowImage = [&](int row) {
        const QRect r = tblTransactions->visualRect(w.model()->index(row, 0)) |
                        tblTransactions->visualRect(w.model()->index(row, window::TrafficWindow::Result));
        return tblTransactions->viewport()->grab(r).toImage();
      };
      const int open = rowsOf(w) - 1;
      if (step % 5 == 1) {
        openRow = rowImage(open);
        f.log.data(Line::Meter, Kind::In, "+1\r", 3);
        f.log.mark(Line::Meter, Kind::End, 1);
      }
      const bool full = bar->maximum() > 0;
      painted.area = barPainted.area = 0;
      w.refresh();
      settle();
      if (full && barPainted.area > 0) ++barPaints;
      const QSize view = tblTransactions->viewport()->size();
      if (full)
        QVERIFY2(painted.area * 3 < view.width() * view.height(),
                 qPrintable(QStringLiteral("step %1: %2 of %3 pixels painted")
                                .arg(step)
                                .arg(painted.area)
                                .arg(view.width() * view.height())));
      if (!openRow.isNull()) {
        QCOMPARE(cell(w, open, window::TrafficWindow::Result), QStringLiteral("ok"));
        QVERIFY2(rowImage(open) != openRow, qPrintable(QStringLiteral("step %1").arg(step)));
      }
      const QImage incremental = withoutBar(shown());
      QVERIFY2(incremental == withoutBar(afresh()),
               qPrintable(QStringLiteral("step %1, %2 rows").arg(step).arg(rowsOf(w))));
    }
    QVERIFY(rowsOf(w) > 30);
    QVERIFY2(barPaints <= 1, qPrintable(QString::number(barPaints)));  // the steps took well under a second
    f.exchange(Line::Transmitter, "!VE 30\r", "!VE 30\r10000\r", 2);
    w.refresh();
    QTest::qWait(1500);
    const QImage caughtUp = shown();
    QVERIFY(caughtUp == afresh());
    // Moved off its end (the operator scrolling up), it shows at once.
    bar->setValue(0);
    settle();
    const QImage scrolled = shown();
    QVERIFY(scrolled == afresh());
  }

  // The window holds what the log holds: rows whose entries went to the
  // log's bound go from the top, the rest stay as they were.
  void dropsWhatTheLogDropped() {
    FakeClock clock;
    TrafficLog log{clock, 40 * kEntryCost};
    Fixture f;
    const auto exchange = [&](const QByteArray& command) {
      log.mark(Line::Transmitter, Kind::Begin, 1);
      log.data(Line::Transmitter, Kind::Out, command.constData(), command.size());
      clock.advanceMs(30);
      log.data(Line::Transmitter, Kind::In, command.constData(), command.size());
      log.mark(Line::Transmitter, Kind::End, 1);
      clock.advanceMs(30);
    };
    for (int i = 0; i < 8; ++i) exchange(QByteArray("!VE ") + QByteArray::number(30 + i) + '\r');
    window::TrafficWindow w;
    w.follow(&log);
    QCOMPARE(rowsOf(w), 8);
    QSignalSpy removed(w.model(), &QAbstractItemModel::rowsRemoved);
    for (int i = 0; i < 4; ++i) exchange(QByteArray("!VE ") + QByteArray::number(40 + i) + '\r');
    QVERIFY(log.droppedEntries() > 0);
    w.refresh();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].value(1).toInt(), 0);
    // The log's transactions from the first it holds whole.
    QStringList held, shown;
    for (const Transaction& t : transactions(log.entries()))
      if (t.entries.front()->seq >= log.entries().front().seq && t.linesAwaited >= 0) held << visible(t.sent);
    for (int r = 0; r < rowsOf(w); ++r) shown << cell(w, r, window::TrafficWindow::Command);
    if (shown.size() == held.size() + 1) shown.removeFirst();  // its start was held, its end not yet dropped
    QCOMPARE(shown, held);
    QCOMPARE(shown.back(), QStringLiteral("!VE 43<CR>"));
    QVERIFY(shown.size() < 12);
  }

  // A recorded session is shown fixed, with nothing to follow.
  void showsARecordedSession() {
    Fixture f;
    f.session();
    window::TrafficWindow w;
    w.showEntries(f.log.since(0), QStringLiteral("session 7"));
    QCOMPARE(rowsOf(w), 3);
    QVERIFY(!control<QCheckBox>(w, "chkFollow")->isEnabled());
    QCOMPARE(w.windowTitle(), QStringLiteral("Traffic: session 7"));
    QVERIFY(control<QLabel>(w, "lblSummary")->text().contains(QStringLiteral("1 time-out(s)")));
  }

  // Save as text writes the shown transactions, each with its bytes as
  // text and as hex; a file that cannot be written is told, and nothing else
  // changes.
  void savesAsText() {
    Fixture f;
    f.session();
    window::TrafficWindow w;
    w.follow(&f.log);
    control<QComboBox>(w, "cboPort")->setCurrentIndex(2);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("traffic.txt"));
    QStringList told;
    w.askSavePath = [&] { return path; };
    w.tellSaveFailed = [&](const QString& why) { told << why; };
    auto* cmdSave = control<QPushButton>(w, "cmdSave");
    cmdSave->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QCOMPARE(lines.size(), 8);  // the line, three chunks as text, as hex, and the end
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^2026-\S+Z  9M2  T  ->  FLOW RATE : \+300\.0 L/M  2055\.0 ms  )"
                                               R"(time-out after 1 line\(s\)$)"))
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("        +0.0 ms  out  T"));
    QCOMPARE(lines[5], QStringLiteral("       +30.0 ms  in   46 4c 4f 57 20 52 41 54 45 20 3a"));
    QVERIFY(told.isEmpty());

    path = dir.filePath(QStringLiteral("no such folder/traffic.txt"));
    cmdSave->click();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(QStringLiteral("The traffic was not saved to ") + path), qPrintable(told[0]));
    QCOMPARE(rowsOf(w), 1);
  }

  // "Traffic…" on the Record tab: the running session live; an earlier
  // session chosen in the history, as the record holds it; one the record
  // cannot give, with the reason.
  void opensFromTheRecordTab() {
    QTemporaryDir dir;
    Fixture earlier;
    earlier.exchange(Line::Transmitter, "!Z\r", "!Z\r", 1);
    record::store::Recorder recorder;
    QVERIFY(recorder.beginSession(dir.filePath(QStringLiteral("record.sqlite")), {}));
    QString why;
    QVERIFY(record::store::saveTraffic(recorder.finishedStore().traffic(), recorder.session().info.uid,
                                       earlier.log.since(0), &why));
    const qint64 id = recorder.finishedStore().sessions().list().front().id;

    MemorySettingsStore settings;
    window::RecordTab tab(&settings);
    tab.setRecorder(&recorder);
    Fixture live;
    live.session();
    window::addTrafficButton(tab, &live.log);
    auto* button = tab.findChild<QPushButton*>(QStringLiteral("cmdTraffic"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Traffic…"));
    auto* lstHistory = control<QListWidget>(*tab.recordWindow(), "lstHistory");
    lstHistory->clear();
    button->click();
    auto* w = tab.findChild<window::TrafficWindow*>();
    QVERIFY(w && w->isVisible());
    QCOMPARE(rowsOf(*w), 3);
    auto* chkFollow = control<QCheckBox>(*w, "chkFollow");
    QVERIFY(chkFollow->isChecked());

    auto* item = new QListWidgetItem(QStringLiteral("earlier"), lstHistory);
    item->setData(Qt::UserRole, id);
    lstHistory->setCurrentItem(item);
    button->click();
    QCOMPARE(tab.findChildren<window::TrafficWindow*>().size(), 1);  // the same window, now on the record
    QCOMPARE(rowsOf(*w), 1);
    QCOMPARE(cell(*w, 0, window::TrafficWindow::Command), QStringLiteral("!Z<CR>"));
    QVERIFY(!chkFollow->isEnabled());

    item->setData(Qt::UserRole, id + 5);
    button->click();
    QCOMPARE(rowsOf(*w), 0);
    QCOMPARE(control<QLabel>(*w, "lblSummary")->text(), QStringLiteral("Session %1 is not in the record.").arg(id + 5));
  }
};

QTEST_MAIN(TestTrafficWindow)
#include "tst_traffic_window.moc"
