// One operation at a time, through the real serial layer on the simulator's
// pseudo-terminals: every operation button and a port choice, clicked while
// another operation waits in an exchange, is refused and changes nothing;
// ABORT ends a match at whichever reading it is pressed in; closing the
// window while an exchange waits ends the process at once and cleanly.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <vector>

#include "support/Controls.h"
#include "support/SimStation.h"
#include "window/record/CertificateButtons.h"

using sim::Instr;
using namespace box;

namespace {

// Everything the operator can see of the window, control by control.
QStringList snapshot(const window::FrmMain& w) {
  QStringList out{QStringLiteral("tab %1").arg(control<QTabWidget>(w, "SSTab1")->currentIndex())};
  for (const QWidget* c : w.findChildren<QWidget*>()) {
    if (c->objectName().isEmpty()) continue;
    QString line = c->objectName() + QStringLiteral(" y=%1").arg(c->y());
    if (c->isHidden()) line += QStringLiteral(" hidden");
    if (!c->isEnabled()) line += QStringLiteral(" disabled");
    if (const auto* l = qobject_cast<const QLabel*>(c)) line += QStringLiteral(" \"%1\"").arg(l->text());
    if (const auto* e = qobject_cast<const QLineEdit*>(c)) line += QStringLiteral(" \"%1\"").arg(e->text());
    if (const auto* b = qobject_cast<const QComboBox*>(c)) line += QStringLiteral(" row %1").arg(b->currentIndex());
    if (const auto* b = qobject_cast<const QAbstractButton*>(c); b && b->isCheckable())
      line += b->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
    if (const auto* p = qobject_cast<const QProgressBar*>(c)) line += QStringLiteral(" at %1").arg(p->value());
    out << line;
  }
  out.sort();  // raising a control reorders its siblings; the order is not what the operator sees
  return out;
}

// The snapshot without the run's counter and ABORT, which keep the place
// and caption of the last run while hidden.
QStringList withoutRunMarks(QStringList window) {
  window.removeIf([](const QString& line) {
    return line.startsWith(QLatin1String("lblReadingNo ")) || line.startsWith(QLatin1String("lblAbortMsg ")) ||
           line.startsWith(QLatin1String("btnAbort "));
  });
  return window;
}

void choose(QComboBox* list, int row) {
  list->setCurrentIndex(row);
  emit list->activated(row);
}

struct Intruder {
  QString name;
  std::function<void(window::FrmMain&)> act;
};

const std::vector<Intruder>& intruders() {
  static const std::vector<Intruder> list = [] {
    std::vector<Intruder> v = {
        {QStringLiteral("Get 7K4 Settings"), [](window::FrmMain& w) { control<QPushButton>(w, "btnGet7K4")->click(); }},
        {QStringLiteral("PRESET 7K4"), [](window::FrmMain& w) { control<QPushButton>(w, "btnPreset7K4")->click(); }},
        {QStringLiteral("Reset Linear Table"),
         [](window::FrmMain& w) { control<QPushButton>(w, "btnResetLin")->click(); }},
        {QStringLiteral("ZERO 7K4"), [](window::FrmMain& w) { control<QPushButton>(w, "btnZero7K4")->click(); }},
    };
    for (int i = 0; i < 10; ++i)
      v.push_back({QStringLiteral("SET %1").arg(i),
                   [i](window::FrmMain& w) { control<QPushButton>(w, "btnSet", i)->click(); }});
    v.push_back({QStringLiteral("Save Certificate"), [](window::FrmMain& w) {
                   control<window::CertificateButtons>(w, "certificateButtons")->saveButton()->click();
                 }});
    v.push_back({QStringLiteral("Print certificate"), [](window::FrmMain& w) {
                   control<window::CertificateButtons>(w, "certificateButtons")->printButton()->click();
                 }});
    v.push_back(
        {QStringLiteral("VKR7K4 port COM3"), [](window::FrmMain& w) { choose(control<QComboBox>(w, "Comm7K4"), 2); }});
    v.push_back(
        {QStringLiteral("VKR9M2 port COM3"), [](window::FrmMain& w) { choose(control<QComboBox>(w, "Comm9M2"), 2); }});
    return v;
  }();
  return list;
}

// The transmitter's command during which the intruder comes; its reply is
// held back a little so that the operation is really waiting.
int waitingAt(Op op) { return op == Op::ReadSettings || op == Op::Preset || op == Op::Reset ? 4 : 0; }

// What a run of the operation leaves when nothing comes between.
struct Outcome {
  QStringList window;
  QByteArray transmitter;
  QByteArray meter;
  QStringList boxes;
  QMap<QString, QString> stored;
  int saves = 0;
};

Outcome outcome(const SimStation& s) {
  return {snapshot(*s.w), s.sim.received(Instr::Transmitter), s.sim.received(Instr::Meter), s.boxes(), s.store.values,
          s.store.saves};
}

// The child's output, line by line: "WORD rest".
QString field(const QStringList& lines, const QString& word) {
  for (const QString& l : lines)
    if (l.startsWith(word + u' ')) return l.mid(word.size() + 1);
  return QString();
}

}  // namespace

class TestConcurrencyE2E : public QObject {
  Q_OBJECT

  QMap<Op, Outcome> clean_;

  // A prepared station whose transmitter delays the reply to command `at`.
  static void holdBack(SimStation& s, int at) {
    s.port7K4.beforeWrite = [&s, at](int i, const QString&) {
      if (i == at) s.sim.replyLate(Instr::Transmitter, 20);
    };
  }

 private slots:
  void initTestCase() {
    for (Op op : {Op::ReadSettings, Op::Preset, Op::Reset, Op::Zero, Op::Match}) {
      SimStation s;
      QVERIFY2(s.started, qPrintable(s.error));
      QVERIFY(s.prepare());
      holdBack(s, waitingAt(op));
      s.run(op);
      const QString problem = PassProblem(s, op, int(CleanPath(op, Instr::Transmitter).size()),
                                          int(CleanPath(op, Instr::Meter).size()), clean(op));
      QVERIFY2(problem.isEmpty(), qPrintable(opName(op) + QStringLiteral(": ") + problem));
      clean_[op] = outcome(s);
    }
  }

  void intruderIsRefused_data() {
    QTest::addColumn<Op>("running");
    QTest::addColumn<int>("intruder");
    for (Op op : {Op::ReadSettings, Op::Preset, Op::Reset, Op::Zero, Op::Match})
      for (int i = 0; i < int(intruders().size()); ++i)
        QTest::addRow("%s during %s", qPrintable(intruders()[size_t(i)].name), qPrintable(opName(op))) << op << i;
  }

  void intruderIsRefused() {
    QFETCH(Op, running);
    QFETCH(int, intruder);
    SimStation s;
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    holdBack(s, waitingAt(running));

    bool came = false;
    bool whileRunning = false;
    QStringList before, after;
    s.port7K4.afterWrite = [&](int i, const QString&) {
      if (i != waitingAt(running)) return;
      QTimer::singleShot(0, s.w.get(), [&] {
        came = true;
        whileRunning = s.w->operationRunning();
        before = snapshot(*s.w);
        intruders()[size_t(intruder)].act(*s.w);
        after = snapshot(*s.w);
      });
    };
    s.run(running);

    QVERIFY(came && whileRunning);
    // Refused on the spot: not a control changed, the port list included.
    QCOMPARE(after, before);
    // And the running operation went on as if nothing had happened.
    const Outcome& c = clean_[running];
    QCOMPARE(s.boxes(), c.boxes);
    QCOMPARE(s.sim.received(Instr::Transmitter), c.transmitter);
    QCOMPARE(s.sim.received(Instr::Meter), c.meter);
    QCOMPARE(snapshot(*s.w), c.window);
    QCOMPARE(s.store.values, c.stored);
    QCOMPARE(s.store.saves, c.saves);
    QVERIFY(s.serial7K4.PortOpen() && s.serial9M2.PortOpen());
    QCOMPARE(s.serial7K4.CommPort(), 1);
    QCOMPARE(s.serial9M2.CommPort(), 2);
  }

  void abortAtEveryReading_data() {
    QTest::addColumn<int>("reading");
    QTest::addColumn<Instr>("during");
    for (int k = 1; k <= 5; ++k) {
      QTest::addRow("reading %d, during T", k) << k << Instr::Meter;
      QTest::addRow("reading %d, during !M", k) << k << Instr::Transmitter;
    }
  }

  void abortAtEveryReading() {
    QFETCH(int, reading);
    QFETCH(Instr, during);
    SimStation s;
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare(5));
    const QMap<int, QString> registers = s.sim.registers();
    const QStringList window = snapshot(*s.w);

    HookedPort& port = s.port(during);
    bool shown = false;
    port.beforeWrite = [&](int i, const QString&) {
      if (i == reading - 1) s.sim.replyLate(during, 20);
    };
    port.afterWrite = [&](int i, const QString&) {
      if (i != reading - 1) return;
      QTimer::singleShot(0, s.w.get(), [&] {
        shown = !control<QPushButton>(*s.w, "btnAbort")->isHidden() &&
                control<QLabel>(*s.w, "lblReadingNo")->text() == QStringLiteral("Rdg (%1 of 5) >").arg(reading);
        control<QPushButton>(*s.w, "btnAbort")->click();
      });
    };
    s.run(Op::Match);

    QVERIFY(shown);
    // The reading under way is finished, then the run ends; nothing written.
    QString problem = BoxProblem(s, {kSetFlow, kAborted});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(s.sim.received(Instr::Transmitter), QByteArray("!M\r").repeated(reading));
    QCOMPARE(s.sim.received(Instr::Meter), QByteArray("T").repeated(reading));
    QCOMPARE(s.sim.registers(), registers);
    QCOMPARE(withoutRunMarks(snapshot(*s.w)), withoutRunMarks(window));  // the row cleared again
    QVERIFY(control<QLabel>(*s.w, "lblReadingNo")->isHidden() && control<QLabel>(*s.w, "lblAbortMsg")->isHidden() &&
            control<QPushButton>(*s.w, "btnAbort")->isHidden());
    QVERIFY(!s.w->station().takeAbort());
    QCOMPARE(s.w->station().knowledge().lastReply(), comms::kBadCommsReading);

    // The abort is spent: the next run takes all its readings and matches.
    s.forget();
    s.run(Op::Match);
    problem = BoxProblem(s, {kSetFlow});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(s.sim.received(Instr::Meter), QByteArray("TTTTT"));
    QVERIFY(s.sim.received(Instr::Transmitter).startsWith(QByteArray("!M\r").repeated(5) + "!SE 43 "));
    QVERIFY(s.sim.received(Instr::Transmitter).endsWith("!SU\r!SC\r!VE 43\r!VE 48\r!VE 53\r!VE 58\r"));
  }

  void closingWhileAnExchangeWaits_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QByteArray>("transmitter");
    QTest::addColumn<QByteArray>("meter");
    const auto tx = [](Op op, int n) { return PathPrefix(CleanPath(op, Instr::Transmitter), n); };
    QTest::newRow("Get 7K4 Settings") << "read" << QStringList() << tx(Op::ReadSettings, 5) << QByteArray();
    QTest::newRow("PRESET 7K4") << "preset" << QStringList() << tx(Op::Preset, 5) << QByteArray();
    QTest::newRow("Reset Linear Table") << "reset" << QStringList{kConfirm} << tx(Op::Reset, 5) << QByteArray();
    QTest::newRow("ZERO 7K4") << "zero" << QStringList() << tx(Op::Zero, 1) << QByteArray();
    QTest::newRow("SET") << "match" << QStringList{kSetFlow} << tx(Op::Match, 1) << QByteArray("TT");
  }

  void closingWhileAnExchangeWaits() {
    QFETCH(QString, which);
    QFETCH(QStringList, boxes);
    QFETCH(QByteArray, transmitter);
    QFETCH(QByteArray, meter);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray out;
    QElapsedTimer clock;
    qint64 closingMs = -1;
    connect(&child, &QProcess::readyReadStandardOutput, this, [&] {
      out += child.readAllStandardOutput();
      if (closingMs < 0 && (out.startsWith("CLOSING ") || out.contains("\nCLOSING "))) closingMs = clock.elapsed();
    });
    clock.start();
    child.start(QStringLiteral(VKR_CLOSE_CHILD), {which});
    QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(20000), out.constData());
    const qint64 endedMs = clock.elapsed();
    out += child.readAllStandardOutput();

    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, out.constData());
    const QStringList lines = QString::fromLatin1(out).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype closing = lines.indexOf(QRegularExpression(QStringLiteral("^CLOSING .*")));
    QVERIFY2(closing >= 0 && closingMs >= 0, out.constData());
    // Ends at once: not after the time-out still running at the close.
    QVERIFY2(endedMs - closingMs < 1000, qPrintable(QStringLiteral("%1 ms after the close").arg(endedMs - closingMs)));

    // The boxes of the path up to the wait, and none from the close on.
    QStringList seen;
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].startsWith(QStringLiteral("BOX "))) {
        QVERIFY2(i < closing, qPrintable(lines[i]));
        seen << lines[i].mid(4);
      }
    QCOMPARE(seen.size(), boxes.size());
    for (qsizetype i = 0; i < seen.size(); ++i)
      QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(boxes[i])).match(seen[i]).hasMatch(),
               qPrintable(seen[i]));
    QCOMPARE(field(lines, QStringLiteral("WINDOWS")), QStringLiteral("0"));
    QVERIFY(lines.contains(QStringLiteral("RETURNED")));

    // Nothing more went out after the close: the window wrote no more, and
    // the instruments hold the commands up to the one that was waiting.
    const QString expected = sim::escapeBytes(transmitter) + u' ' + sim::escapeBytes(meter);
    QCOMPARE(field(lines, QStringLiteral("CLOSING")), field(lines, QStringLiteral("EXIT")));
    QCOMPARE(field(lines, QStringLiteral("RECEIVED")), expected);
  }
};

QTEST_MAIN(TestConcurrencyE2E)
#include "tst_concurrency_e2e.moc"
