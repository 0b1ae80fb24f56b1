// The 2 s limit of a line on the real clock: a reply that trickles in across
// it, and one that arrives just after it. Both time out; the late one then
// starts the next call's first line, or, after a group of writes, is passed
// over by its read-back. The real serial layer on the simulator's pseudo-
// terminals, at the middle exchange of an operation that reads and of one
// that writes. Each case waits its time-out in real time (about 2 s); the
// rule itself, and each operation's stop at a line that timed out, are
// tested on the fake clock (tests/link/tst_getcommsreading, tests/core) and
// on the fast clock (tst_faults_e2e).

#include <QComboBox>
#include <QLabel>
#include <QtTest>
#include <cmath>

#include "support/SimStation.h"

using sim::Instr;
using namespace box;

namespace {
enum class Timing { Trickle, Late };
}  // namespace

class TestFaultsTimingE2E : public QObject {
  Q_OBJECT
 private slots:
  void limit_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<Timing>("timing");
    QTest::addColumn<int>("at");         // the transmitter's command, counted from 0
    QTest::addColumn<int>("lines");      // lines of its reply
    QTest::addColumn<int>("meterSent");  // commands the meter gets
    QTest::addColumn<QStringList>("boxes");
    // A write group that stops reads its registers back; that passes over
    // the lines still arriving and finds each register kept.
    QTest::addColumn<QList<int>>("readBack");
    const auto rows = [](const char* name, Op op, int at, int lines, int meter, const QStringList& boxes,
                         const QList<int>& readBack = {}) {
      QTest::addRow("%s: trickling in", name) << op << Timing::Trickle << at << lines << meter << boxes << readBack;
      QTest::addRow("%s: just too late", name) << op << Timing::Late << at << lines << meter << boxes << readBack;
    };
    rows("read, register 48", Op::ReadSettings, 14, 2, 0, {kNo7K4});
    rows("preset, step 5", Op::Preset, 4, 2, 0, {kNo7K4}, {5, 32, 7, 4, 8});
  }

  void limit() {
    QFETCH(Op, op);
    QFETCH(Timing, timing);
    QFETCH(int, at);
    QFETCH(int, lines);
    QFETCH(int, meterSent);
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, readBack);

    SimStation s;
    QVERIFY2(s.started, qPrintable(s.error));
    QVERIFY(s.prepare());
    const Instr T = Instr::Transmitter;
    const QString command = QString::fromLatin1(CleanPath(op, T).value(at));
    QVERIFY(command.endsWith(u'\r'));

    qsizetype takenAtWrite = -1;
    qsizetype takenAtNext = -1;  // when the read-back began
    s.port7K4.beforeWrite = [&](int i, const QString&) {
      // Only this command's reply is bent.
      if (i == at + 1) {
        s.sim.clearFaults();
        takenAtNext = s.port7K4.taken.size();
      }
      if (i != at) return;
      if (timing == Timing::Late) {
        // The whole reply leaves 2.4 s after the command.
        s.sim.replyLate(T, 2400);
      } else {
        // One character at a time, the echo's CR 3 s after its first
        // character: characters still arrive when the 2 s run out.
        sim::FaultSettings f = s.sim.faults(T);
        f.pieces = true;
        f.pieceSize = 1;
        f.piecePauseMs = int(std::ceil(3000.0 / double(command.size() - 1)));
        s.sim.setFaults(T, f);
      }
    };
    s.port7K4.afterWrite = [&](int i, const QString&) {
      if (i == at) takenAtWrite = s.port7K4.taken.size();
    };

    s.run(op);
    QString problem = PassProblem(s, op, at + 1, meterSent, boxes, ReadBackPath(readBack));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(takenAtWrite >= 0);
    const QString partial = s.port7K4.taken.mid(takenAtWrite, takenAtNext < 0 ? -1 : takenAtNext - takenAtWrite);

    if (timing == Timing::Trickle) {
      // The line had begun and was still coming when it was given up.
      QVERIFY2(!partial.isEmpty() && command.startsWith(partial) && partial.size() < command.size(),
               qPrintable(partial));
      return;
    }

    // Nothing of the late reply had come in time.
    QVERIFY2(partial.isEmpty(), qPrintable(partial));
    if (!readBack.isEmpty()) {
      // The read-back took the late reply and left nothing behind.
      QCOMPARE(s.port7K4.charactersWaiting(), 0);
      QVERIFY(s.port7K4.taken.contains(command));
      return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(s.port7K4.charactersWaiting() > 0, 3000);
    // It starts the next call's first line (the call writes nothing).
    core::Station& station = s.w->station();
    QCOMPARE(station.exchange(station.transmitter(), QString(), 1, 1), command.chopped(1));
    for (int line = 2; line <= lines; ++line)
      QVERIFY(station.exchange(station.transmitter(), QString(), 1, 1) != comms::kBadCommsReading);
    QCOMPARE(s.sim.received(T), PathPrefix(CleanPath(op, T), at + 1));

    // With the late reply taken, the operation runs clean again.
    s.sim.clearFaults();
    s.forget();
    s.run(op);
    problem = PassProblem(s, op, int(CleanPath(op, T).size()), int(CleanPath(op, Instr::Meter).size()), clean(op));
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("afterwards: ") + problem));
  }
};

QTEST_MAIN(TestFaultsTimingE2E)
#include "tst_faults_timing_e2e.moc"
