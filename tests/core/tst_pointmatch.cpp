// The calibration point match on the station with scripted instruments:
// the flow window, the readings, the acceptance test, the writes of an
// accepted point, ABORT, silent instruments and the refusals.

#include <QtTest>

#include "core/Operations.h"
#include "link/RegisterTable.h"
#include "support/StationRig.h"
#include "support/Texts.h"

using comms::tx::LinearTable;

using Field = core::Model::Field;

namespace {

// A row whose three fields all hold this text has no result. The tests compare against it to show
// that a cancelled, rejected or failed run left no averages behind.
const QString kCleared = core::kClearedRow;
const QString kBad = QStringLiteral("BAD COMMS READING");
// Compared whole with the box's prompt, so the blanks, the CR LFs and the spelling all count. A
// change of wording in the match has to be made here too.
const QString kRejection = QStringLiteral(
    "SORRY, the average flow is out side the selected tollerence level or the\r\n"
    "             pressure tubing connected to your Vkr7K4 is reversed.\r\n\r\n"
    "                                            Please try again.");

// A meter line holding `field` in characters 14..21.
QString meterLine(const QString& field) { return QStringLiteral("FLOW RATE  : ") + field; }
// The width of 8 keeps the field at its place whatever the flow: 200 becomes " 200.000" and
// -210.01 becomes "-210.010". Three decimals are enough to carry the 0.01 steps of the acceptance
// test.
QString meterLine(double flow) { return meterLine(QString::asprintf("%8.3f", flow)); }
// A "!M" reply holding the X bits in characters 15..20.
QString measureLine(int x) { return QStringLiteral("M READING    :") + QStringLiteral("%1").arg(x, 6); }

// Grid entries expected to change, by index.
using Grid = QMap<int, QString>;

// What the model showed when a reading's measurement went out.
struct Snapshot {
  // Taken before the reply to "!M" exists, so the flow and Y bits are those of the current reading
  // while its X bits are not known yet.
  QString counter, flow, y;
  int runRow = -1;  // where the counter stands; -1: hidden
  bool abortShown = false;
};

// The flow tolerance list's row as the operator chooses it: "0.1 %" to
// "2.0 %"; -1 is no choice.
void chooseTolerance(ScriptedInputs& in, int row) {
  // The caption is derived from the row, so the two agree: row 9 gives (9 + 1) / 10 = "1.0 %", row
  // 4 "0.5 %", row 19 "2.0 %". Row -1 leaves the caption empty.
  in.tolerance = row;
  in.toleranceCaption = row < 0 ? QString() : QString::number((row + 1) / 10.0, 'f', 1) + QStringLiteral(" %");
}

// The station with its match inputs set as a Read settings leaves them,
// without running one: full scale, units, tolerance row, readings row and
// scale.
struct Bench {
  // The defaults are full scale 1000, 1.0 % and one reading, so the window at +20 % is 200 +- 10.
  // Tests that state no inputs of their own rely on these figures.
  explicit Bench(const QString& fs = QStringLiteral("1000"), int tolRow = 9, int avgRow = 0, bool lhz = false)
      : tx(s.port7K4), meter(s.port9M2) {
    m.setText(Field::DisplayHigh, fs);
    m.setText(Field::DisplayUnit, QStringLiteral("ltr/min"));
    chooseTolerance(s.inputs, tolRow);
    s.inputs.readings = avgRow;
    s.inputs.lhz = lhz;
    // This fills the scripted transmitter's registers only. The model's grid has not been read and
    // still shows "00000", which lets a test tell an entry the match has set from one it left
    // alone.
    tx.loadDefaults();
    meter.crlf = false;  // every reading's line starts at character 1
    // The hook only watches. Returning no value leaves the answer to the scripted transmitter, so
    // its measureLine and silentAt still apply. It captures this, so a Bench has to stay where it
    // was built.
    tx.replyFor = [this](const QString& command) -> std::optional<QString> {
      // The snapshot reads the row's texts at runIndex, so nothing is taken until set() has named
      // a row.
      if (command == QLatin1String("!M") && runIndex >= 0) {
        shots << Snapshot{m.text(Field::Counter), m.text(Field::RowFlow, runIndex), m.text(Field::RowY, runIndex),
                          m.matchRunRow(), m.flag(Field::AbortShown)};
        // Called after the snapshot and before the reply is made up, so a test can still choose
        // the X bits of this very reading. The number comes from shots, which is not emptied
        // between runs: in a second run on the same Bench it counts on from the first.
        if (onMeasure) onMeasure(int(shots.size()) - 1);
      }
      return std::nullopt;
    };
  }
  void set(int index) {
    // Set before the match starts, because the "!M" hook reads it while MatchPoint is still
    // running. MatchPoint comes back when the run is over, so a test can check the results
    // straight after set().
    runIndex = index;
    core::MatchPoint(s.station, index);
  }
  QStringList row(int index) const {
    return {m.text(Field::RowFlow, index), m.text(Field::RowY, index), m.text(Field::RowX, index)};
  }
  // Everything sent except "!M", in order, so the "!SU", "!SC" and the "!VE" read-backs are in it
  // as well as the "!SE" writes. It reaches back to the start of the Bench; tests with several
  // runs cut tx.commands at a remembered size instead.
  QStringList writesAfterMeasuring() const {
    QStringList c = tx.commands;
    c.removeAll(QStringLiteral("!M"));
    return c;
  }
  // The two things shown only during a run. Each way out of a match has to put both back, which is
  // why tests of success, refusal and failure alike end with this check.
  bool runLabelsHidden() const { return m.matchRunRow() == -1 && !m.flag(Field::AbortShown); }

  // Has to stay ahead of m, tx and meter: members are initialised in the order of declaration, and
  // those three are bound to this station's model and ports.
  StationRig s;
  core::Model& m = s.station.model();
  ScriptedTransmitter tx;
  ScriptedMeter meter;
  int runIndex = -1;
  QList<Snapshot> shots;
  std::function<void(int reading)> onMeasure;  // 0-based, as "!M" arrives
};

}  // namespace

// Each test builds its own Bench, scripts what the meter and the transmitter answer, and runs a
// match through set(). The result is then read from up to four places that must agree: the
// operator's boxes, the commands on the wire, the model's texts and the journal.
class TestPointMatch : public QObject {
  Q_OBJECT
 private slots:
  // The window is the row's share of full scale, plus and minus the tolerance as a percentage of
  // full scale, not of the flow. For 1234.5 at +60 % and 2.0 % that is 740.7 +- 24.69, so 716.01
  // to 765.39. Rows 0 to 4 are +20 % to +100 %, rows 5 to 9 are -20 % to -100 %, and the limit
  // nearer zero is named first.
  void promptStatesTheFlowWindow_data() {
    QTest::addColumn<QString>("fs");
    QTest::addColumn<int>("tolRow");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("1000, 1.0 %, +20 %") << "1000" << 9 << 0
                                        << "Please set a flow between 190 ltr/min  and  210 ltr/min";
    QTest::newRow("1000, 0.5 %, -100 %") << "1000" << 4 << 9
                                         << "Please set a flow between -995 ltr/min  and  -1005 ltr/min";
    QTest::newRow("1234.5, 2.0 %, +60 %")
        << "1234.5" << 19 << 2 << "Please set a flow between 716.01 ltr/min  and  765.39 ltr/min";
    QTest::newRow("750, 0.1 %, +20 %") << "750" << 0 << 0
                                       << "Please set a flow between 149.25 ltr/min  and  150.75 ltr/min";
  }
  void promptStatesTheFlowWindow() {
    QFETCH(QString, fs);
    QFETCH(int, tolRow);
    QFETCH(int, index);
    QFETCH(QString, prompt);
    Bench b(fs, tolRow);
    // The answer to SET FLOW decides whether anything is sent at all, so with a refusal here both
    // ports must have nothing written to them.
    b.s.op.answer = [](const core::Message&) { return false; };  // Cancel
    b.set(index);
    QCOMPARE(b.s.op.messages.size(), 1);
    QCOMPARE(b.s.op.messages[0].prompt, prompt);
    QCOMPARE(b.s.op.messages[0].title, QStringLiteral("SET FLOW"));
    QVERIFY(b.s.op.messages[0].buttons == core::Buttons::OkCancel);
    // Cancel leaves everything as it was.
    QVERIFY(b.s.port7K4.writes.isEmpty());
    QVERIFY(b.s.port9M2.writes.isEmpty());
    QCOMPARE(b.row(index), QStringList({kCleared, kCleared, kCleared}));
    QVERIFY(b.runLabelsHidden());
  }

  // Both edges of the window belong to it, and the flow is judged by magnitude. The X bits are
  // judged by sign: on a + row they may not be below 0, on a - row not above 0. The 9000 used with
  // most rows stays under three times the 5000 expected, so the CHECK X BITS! question does not
  // come into it.
  void acceptanceTest_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<bool>("accepted");
    // X bits of 0 pass the test, but lie far from what the table leads one
    // to expect: written only once the operator confirms them.
    // Full scale 1000, tolerance 1.0 %: +20 % is 190..210, -20 % is -190..-210.
    QTest::newRow("lower edge") << 0 << meterLine(190) << measureLine(9000) << true;
    QTest::newRow("upper edge") << 0 << meterLine(210) << measureLine(9000) << true;
    QTest::newRow("0.01 below") << 0 << meterLine(189.99) << measureLine(9000) << false;
    QTest::newRow("0.01 above") << 0 << meterLine(210.01) << measureLine(9000) << false;
    QTest::newRow("X 0 on +") << 0 << meterLine(200) << measureLine(0) << true;
    QTest::newRow("X -1 on +") << 0 << meterLine(200) << measureLine(-1) << false;
    // -200 lies in 190..210 once its sign is dropped, and X bits of 0 have no wrong sign on either
    // side, so the point passes and only the question about the X bits remains.
    QTest::newRow("negative flow on + by magnitude") << 0 << meterLine(-200) << measureLine(0) << true;
    QTest::newRow("- lower edge") << 5 << meterLine(-190) << measureLine(-9000) << true;
    QTest::newRow("- upper edge") << 5 << meterLine(-210) << measureLine(-9000) << true;
    QTest::newRow("- 0.01 inside zero") << 5 << meterLine(-189.99) << measureLine(-9000) << false;
    QTest::newRow("- 0.01 beyond") << 5 << meterLine(-210.01) << measureLine(-9000) << false;
    QTest::newRow("X 0 on -") << 5 << meterLine(-200) << measureLine(0) << true;
    QTest::newRow("X 1 on -") << 5 << meterLine(-200) << measureLine(1) << false;
  }
  // With one reading the average is the scripted line itself, so the edge values reach the
  // acceptance test unchanged. A rejected point must leave no trace: no command after "!M", the
  // row cleared and all twenty grid entries as they were.
  void acceptanceTest() {
    QFETCH(int, index);
    QFETCH(QString, line);
    QFETCH(QString, measure);
    QFETCH(bool, accepted);
    Bench b;
    b.meter.line = line;
    b.tx.measureLine = measure;
    b.set(index);
    QCOMPARE(b.tx.commands.count(QStringLiteral("!M")), 1);
    if (accepted) {
      // X bits of 0 are the only accepted case far enough from the expected 5000 to be asked
      // about. The scripted operator says yes unless told otherwise, so the writes follow the
      // second box.
      const bool far = b.tx.measureLine == measureLine(0);
      const QStringList titles = far ? QStringList{"SET FLOW", "CHECK X BITS!"} : QStringList{"SET FLOW"};
      QCOMPARE(b.s.op.titles(), titles);
      const QStringList writes = b.writesAfterMeasuring();
      // Two "!SE" (the X and the Y register), then "!SU" and "!SC", then one "!VE" for each
      // register written. This count holds because the Bench is not set to LHZ here; a mirrored
      // point writes four registers.
      QCOMPARE(writes.size(), 6);
      QCOMPARE(writes.mid(2, 2), QStringList({QStringLiteral("!SU"), QStringLiteral("!SC")}));
      for (const QString& c : writes.mid(4)) QVERIFY2(c.startsWith(QStringLiteral("!VE ")), qPrintable(c));
      QVERIFY(b.row(index)[0] != kCleared);
    } else {
      QCOMPARE(b.s.op.messages.size(), 2);
      QCOMPARE(b.s.op.messages[1].prompt, kRejection);
      QCOMPARE(b.s.op.messages[1].title, QStringLiteral("FLOW OUTSIDE TOLLERENCE!"));
      QVERIFY(b.s.op.messages[1].buttons == core::Buttons::Ok);
      QVERIFY(b.writesAfterMeasuring().isEmpty());
      QCOMPARE(b.row(index), QStringList({kCleared, kCleared, kCleared}));
      for (int i = 0; i < 20; ++i) QCOMPARE(b.m.text(Field::Table, i), QStringLiteral("00000"));
    }
    QVERIFY(b.runLabelsHidden());
  }

  // The grid index k stands for register 43 + k, in groups of five: X and Y bits of the + rows,
  // then X and Y bits of the - rows. Row 9 at -100 % therefore writes registers 57 and 62, which
  // are grid entries 14 and 19. Y bits are the flow over full scale times 25000, so 400 of 1000
  // gives 10000.
  void writesOfAnAcceptedPoint_data() {
    QTest::addColumn<QString>("fs");
    QTest::addColumn<int>("tolRow");
    QTest::addColumn<bool>("lhz");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("flow");
    QTest::addColumn<int>("x");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<Grid>("linBits");
    QTest::newRow("-100 % as magnitudes")
        << "1000" << 4 << false << 9 << -1000.0 << -12000 << QStringList{"-1000", "-25000", "-12000"}
        << QStringList{"!SE 57 12000", "!SE 62 25000", "!SU", "!SC", "!VE 57", "!VE 62"}
        << Grid{{14, "12000"}, {19, "25000"}};
    // With LHZ set, a point on the + side is written to the - side as well: +40 % goes to 44 and
    // 49 and again to 54 and 59. Each of the four is read back.
    QTest::newRow("LHZ mirror") << "1000" << 9 << true << 1 << 400.0 << 20000 << QStringList{"400", "10000", "20000"}
                                << QStringList{"!SE 44 20000", "!SE 49 10000", "!SE 54 20000", "!SE 59 10000", "!SU",
                                               "!SC",          "!VE 44",       "!VE 49",       "!VE 54",       "!VE 59"}
                                << Grid{{1, "20000"}, {6, "10000"}, {11, "20000"}, {16, "10000"}};
    QTest::newRow("CZ: no mirror") << "1000" << 9 << false << 1 << 400.0 << 20000
                                   << QStringList{"400", "10000", "20000"}
                                   << QStringList{"!SE 44 20000", "!SE 49 10000", "!SU", "!SC", "!VE 44", "!VE 49"}
                                   << Grid{{1, "20000"}, {6, "10000"}};
    // The mirror works one way only. A point on the - side writes its own two registers and leaves
    // the + side alone, even with LHZ set.
    QTest::newRow("LHZ, negative row") << "1000" << 9 << true << 6 << -400.0 << -20000
                                       << QStringList{"-400", "-10000", "-20000"}
                                       << QStringList{"!SE 54 20000", "!SE 59 10000", "!SU", "!SC", "!VE 54", "!VE 59"}
                                       << Grid{{11, "20000"}, {16, "10000"}};
    QTest::newRow("negative flow, + row")
        << "1000" << 9 << false << 0 << -200.0 << 5000 << QStringList{"-200", "-5000", "5000"}
        << QStringList{"!SE 43 5000", "!SE 48 -5000", "!SU", "!SC", "!VE 43", "!VE 48"}
        << Grid{{0, "5000"}, {5, "5000"}};
  }
  void writesOfAnAcceptedPoint() {
    QFETCH(QString, fs);
    QFETCH(int, tolRow);
    QFETCH(bool, lhz);
    QFETCH(int, index);
    QFETCH(double, flow);
    QFETCH(int, x);
    QFETCH(QStringList, row);
    QFETCH(QStringList, writes);
    QFETCH(Grid, linBits);
    Bench b(fs, tolRow, 0, lhz);
    b.meter.setFlow(flow);
    b.tx.setXBits(x);
    // The whole grid is set before the first write goes out.
    QStringList gridAtFirstWrite;
    // The port's handler is wrapped, not replaced. The copy in previous is taken before the
    // assignment, and calling it passes the text on to the scripted transmitter; without that no
    // command would be answered. Looking at the grid before the call, and only while the list is
    // empty, catches the state at the first "!SE".
    b.s.port7K4.onWrite = [&, previous = b.s.port7K4.onWrite](ScriptedPort& p, const QString& text) {
      if (text.startsWith(QLatin1String("!SE")) && gridAtFirstWrite.isEmpty())
        for (int i = 0; i < 20; ++i) gridAtFirstWrite << b.m.text(Field::Table, i);
      previous(p, text);
    };
    b.set(index);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(b.row(index), row);
    QCOMPARE(b.writesAfterMeasuring(), writes);
    QStringList expectedGrid;
    for (int i = 0; i < 20; ++i) {
      // Entries the point does not touch must still show "00000". Checking all twenty shows that
      // no neighbouring register's text was changed by mistake.
      expectedGrid << linBits.value(i, QStringLiteral("00000"));
      QCOMPARE(b.m.text(Field::Table, i), expectedGrid.last());
    }
    QCOMPARE(gridAtFirstWrite, expectedGrid);
    // Each command went out whole with its CR; the replies are not kept.
    for (const QString& c : writes) QVERIFY(b.s.port7K4.writes.contains(c + QLatin1Char('\r')));
    // Replies to the "!SE", "!SU", "!SC" and "!VE" commands came in after this one, yet the reply
    // kept is still the last measurement's.
    QCOMPARE(b.s.station.knowledge().lastReply(), measureLine(x));
    const QStringList readings = b.s.journal.calls.filter(QRegularExpression(QStringLiteral("^reading ")));
    QVERIFY(readings.last().endsWith("\"" + measureLine(x) + "\""));
    QVERIFY(b.s.journal.calls.contains("command !SC \"OK\""));
  }

  // The plausibility rule before a point is written: in order, out of
  // order after a reset, crossing a point matched before. A step of row -1
  // resets the table. Each step: "written", or the neighbour named.
  void matchedPointsKeepTheTableRising_data() {
    // Neighbours are only the points matched in this session, not the values the table happens to
    // hold. A new point must lie strictly between the nearest matched points on its side, by
    // magnitude.
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QStringList>("outcomes");
    QTest::newRow("in order") << QList<int>{0, 1, 2} << QList<int>{5100, 10200, 15300}
                              << QStringList{"written", "written", "written"};
    QTest::newRow("out of order after a reset")
        << QList<int>{-1, 2, 0, 4, 1} << QList<int>{0, 15300, 5100, 25000, 10200}
        << QStringList{"reset", "written", "written", "written", "written"};
    // After a reset the table holds 5000 at +20 %, above the 4000 matched here at +40 %. The point
    // is still written, since a default is not a matched point.
    QTest::newRow("below a reset table's default") << QList<int>{-1, 1} << QList<int>{0, 4000}
                                                   << QStringList{"reset", "written"};
    // 5050 at +40 % is below the 5100 matched at +20 %, so the table would fall. The refusal names
    // the neighbour that is crossed, which is what the third column holds.
    QTest::newRow("crossing the point below") << QList<int>{0, 1} << QList<int>{5100, 5050}
                                              << QStringList{"written", "+ 20%"};
    QTest::newRow("crossing the point above") << QList<int>{1, 0} << QList<int>{10200, 10300}
                                              << QStringList{"written", "+ 40%"};
    // Equal is not rising, so 9000 against 9000 is refused. Row 1 between them was never matched,
    // and the comparison reaches past it to row 0.
    QTest::newRow("equal to a point two below") << QList<int>{0, 2} << QList<int>{9000, 9000}
                                                << QStringList{"written", "+ 20%"};
    QTest::newRow("negative side") << QList<int>{5, 6} << QList<int>{-5100, -5050}
                                   << QStringList{"written", "- 20%"};
    // The row's own earlier value is no neighbour: 4900 replaces 5100 and only has to stay below
    // the 10200 matched at +40 %.
    QTest::newRow("a point matched again replaces itself")
        << QList<int>{0, 1, 0} << QList<int>{5100, 10200, 4900} << QStringList{"written", "written", "written"};
    // 5050 would cross the 5100 matched first, as in the case above, but the reset in between has
    // dropped that point.
    QTest::newRow("a reset takes the session's points away")
        << QList<int>{0, -1, 1} << QList<int>{5100, 0, 5050} << QStringList{"written", "reset", "written"};
  }
  void matchedPointsKeepTheTableRising() {
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, xs);
    QFETCH(QStringList, outcomes);
    Bench b;
    for (int i = 0; i < rows.size(); ++i) {
      // Boxes and journal are emptied for each step, so the checks below see that step alone. The
      // station itself is kept, because the points it remembers are what is being tested.
      b.s.op.messages.clear();
      b.s.journal.calls.clear();
      if (rows[i] < 0) {
        // A reset step is only carried out. Its X bits and its "reset" outcome are fillers that
        // keep the three lists the same length, and nothing compares them.
        core::ResetLinearTable(b.s.station);
        continue;
      }
      const qsizetype sentBefore = b.tx.commands.size();
      // One percent of the full scale of 1000 is 10 ltr/min, so the flow sits in the middle of the
      // row's window (20 % gives 200). The flow test is then always passed, and only the X bits
      // can stop the point.
      b.meter.setFlow(10.0 * LinearTable::rowPercent(rows[i]));
      b.tx.setXBits(xs[i]);
      b.set(rows[i]);
      const QStringList sent = b.tx.commands.mid(sentBefore).filter(QRegularExpression(QStringLiteral("^!SE ")));
      const QString step = QStringLiteral("step %1").arg(i);
      if (outcomes[i] == QLatin1String("written")) {
        QVERIFY2(!sent.isEmpty(), qPrintable(step));
        QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
        continue;
      }
      // The refusal has to come before the first "!SE". Half a point in the registers would be
      // worse than none, so even one write fails the step.
      QVERIFY2(sent.isEmpty(), qPrintable(step + ": " + sent.join(", ")));
      QCOMPARE(b.s.op.titles(), QStringList({QStringLiteral("SET FLOW"), QStringLiteral("POINT NOT WRITTEN!")}));
      const QString prompt = b.s.op.messages[1].prompt;
      QVERIFY2(prompt.contains(QStringLiteral("those of %1 (").arg(outcomes[i])), qPrintable(prompt));
      QVERIFY2(prompt.contains(QStringLiteral("Nothing was written to the VKR7K4.")), qPrintable(prompt));
      QCOMPARE(b.row(rows[i]), QStringList({kCleared, kCleared, kCleared}));
      QVERIFY(b.s.journal.calls.filter(QStringLiteral("ended RefusedCrossing")).size() == 1);
      // The journal tells the two levels apart: the match ends as RefusedCrossing, while the
      // operation as a whole is reported as Rejected.
      QVERIFY(b.s.journal.calls.last().startsWith(QStringLiteral("outcome Rejected \"The X bits")));
    }
  }

  // X bits far from what the range and the table lead one to expect are
  // written only when the operator confirms them, both figures shown.
  void farFromExpectedAsksTheOperator_data() {
    // The question is asked once the X bits go beyond three times the expected figure, or fall far
    // below it. With nothing matched, the expected X bits at 20 % are 5000: 15000 passes without a
    // question and 15001 is asked about.
    QTest::addColumn<int>("earlierX");  // +20 % matched first at these X bits; 0: not
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("figures");  // "" when nothing is asked
    QTest::newRow("a stuck cell, confirmed") << 0 << 0 << 37 << true << "gives 37 X bits for + 20% (Y bits 5000)";
    QTest::newRow("a stuck cell, not confirmed") << 0 << 0 << 37 << false << "gives 37 X bits for + 20% (Y bits 5000)";
    QTest::newRow("three times over") << 0 << 5 << -15001 << false << "gives 15001 X bits for - 20% (Y bits 5000)";
    QTest::newRow("within three times") << 0 << 0 << 15000 << true << "";
    // +20 % at 3000 X bits: the table then leads one to expect 6000 at +40 %,
    // where X = Y alone would let 19000 pass.
    QTest::newRow("the table's point leads") << 3000 << 1 << 19000 << false << "where its range and table lead one "
                                                                               "to expect about 6000";
    // 9000 is one and a half times the 6000 expected from the earlier point, so it is written
    // without a question. The 19000 above is past three times 6000, which is 18000.
    QTest::newRow("the table's point, close") << 3000 << 1 << 9000 << true << "";
  }
  void farFromExpectedAsksTheOperator() {
    QFETCH(int, earlierX);
    QFETCH(int, row);
    QFETCH(int, x);
    QFETCH(bool, confirm);
    QFETCH(QString, figures);
    Bench b;
    // The earlier point goes through a whole match of its own, as that is how the station comes to
    // know it. Its boxes and journal lines are then dropped so that the checks see only the second
    // run.
    if (earlierX) {
      b.meter.setFlow(200);
      b.tx.setXBits(earlierX);
      b.set(0);
      b.s.op.messages.clear();
      b.s.journal.calls.clear();
    }
    const qsizetype sentBefore = b.tx.commands.size();
    b.meter.setFlow(10.0 * LinearTable::rowPercent(row));
    b.tx.setXBits(x);
    // Only the box under test gets the scripted answer. SET FLOW has to be accepted in either
    // case, or the run would stop before any X bits were read.
    b.s.op.answer = [&](const core::Message& m) { return m.title != QLatin1String("CHECK X BITS!") || confirm; };
    b.set(row);
    const bool written = !b.tx.commands.mid(sentBefore).filter(QRegularExpression(QStringLiteral("^!SE "))).isEmpty();
    if (figures.isEmpty()) {
      QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
      QVERIFY(written);
      return;
    }
    QCOMPARE(b.s.op.titles(), QStringList({QStringLiteral("SET FLOW"), QStringLiteral("CHECK X BITS!")}));
    QVERIFY(b.s.op.messages[1].buttons == core::Buttons::OkCancel);
    QVERIFY2(b.s.op.messages[1].prompt.contains(figures), qPrintable(b.s.op.messages[1].prompt));
    QCOMPARE(written, confirm);
    if (confirm) return;
    QCOMPARE(b.row(row), QStringList({kCleared, kCleared, kCleared}));
    // Saying no is journalled with an ending of its own, RefusedUnconfirmed, apart from
    // RefusedCrossing, though both give the outcome Rejected.
    QCOMPARE(b.s.journal.calls.filter(QStringLiteral("ended RefusedUnconfirmed")).size(), 1);
    QVERIFY(b.s.journal.calls.last().startsWith(QStringLiteral("outcome Rejected \"The VKR7K4 gives")));
  }

  // The Y bits are rounded down, not towards zero. 500.3 of 1000 times 25000 is 12507.5: it shows
  // as 12507, and the same flow with a minus sign shows as -12508.
  void yBitsOfAReading_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("flow");
    QTest::addColumn<QString>("y");
    QTest::newRow("123.4") << 0 << 123.4 << "3085";
    QTest::newRow("-123.4") << 0 << -123.4 << "-3086";
    QTest::newRow("500.3") << 0 << 500.3 << "12507";
    QTest::newRow("-500.3") << 5 << -500.3 << "-12508";
  }
  void yBitsOfAReading() {
    QFETCH(int, index);
    QFETCH(double, flow);
    QFETCH(QString, y);
    Bench b;
    b.meter.setFlow(flow);
    b.set(index);
    // These flows lie outside the window of their row, so the runs end in a rejection and the row
    // is cleared. The Y bits are shown for each reading before that test, which is why the
    // snapshot is checked and not the row.
    QCOMPARE(b.shots.size(), 1);
    QCOMPARE(b.shots[0].y, y);
  }

  // The flow average is (123.30 + 123.40 + 123.50) / 3 = 123.4. The X bits are averaged and cut
  // down to a whole number: 15004 / 3 = 5001.3 gives 5001, and 10003 / 2 = 5001.5 gives 5001 as
  // well.
  void averages_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("x");
    QTest::newRow("N = 1") << QStringList{"  123.40"} << QList<int>{5000} << "123.4"
                           << "5000";
    QTest::newRow("N = 3") << QStringList{"  123.30", "  123.40", "  123.50"} << QList<int>{5000, 5001, 5003} << "123.4"
                           << "5001";
    QTest::newRow("X floored, not rounded") << QStringList{"  123.40", "  123.40"} << QList<int>{5000, 5003} << "123.4"
                                            << "5001";
  }
  void averages() {
    QFETCH(QStringList, fields);
    QFETCH(QList<int>, xs);
    QFETCH(QString, flow);
    QFETCH(QString, x);
    // The row of the readings list is one less than N, so the number of scripted fields also sets
    // the number of readings.
    Bench b(QStringLiteral("617"), 9, int(fields.size()) - 1);  // +20 % is 123.4 +- 6.17
    // Each reading gets its own flow just before the meter answers and its own X bits just before
    // the transmitter does, so reading i pairs fields[i] with xs[i].
    b.meter.beforeReply = [&](int i) { b.meter.line = meterLine(fields.value(i)); };
    b.onMeasure = [&](int i) { b.tx.setXBits(xs.value(i)); };
    b.set(0);
    QCOMPARE(b.meter.requests, fields.size());
    QCOMPARE(b.tx.commands.count(QStringLiteral("!M")), fields.size());
    // During the run the row shows the field exactly as the meter sent it, leading blanks
    // included. The average that replaces it at the end has neither blanks nor trailing zeros.
    for (int i = 0; i < fields.size(); ++i) QCOMPARE(b.shots[i].flow, fields[i]);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(b.row(0)[0], flow);
    QCOMPARE(b.row(0)[2], x);
    QCOMPARE(b.writesAfterMeasuring().value(0), QStringLiteral("!SE 43 ") + x);
  }

  // The reading times 1000 is shown in eight characters, filled up with blanks behind: 12.345
  // becomes "12345   ", and 1.234567 becomes "1234.567", which just fills them. Each full scale is
  // five times the scaled flow (12345 x 5 = 61725), so the reading sits in the middle of the +20 %
  // window.
  void timesThousandKeepsTheReading_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fs");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("average");
    QTest::newRow("whole, no point") << "     200"
                                     << "1000000"
                                     << "200000  "
                                     << "200000";
    QTest::newRow("whole from decimals") << "  12.345"
                                         << "61725"
                                         << "12345   "
                                         << "12345";
    QTest::newRow("fraction kept") << "  1.2346"
                                   << "6173"
                                   << "1234.6  "
                                   << "1234.6";
    QTest::newRow("cut to 8") << "1.234567"
                              << "6172.835"
                              << "1234.567"
                              << "1234.567";
  }
  // Acceptance is part of the proof: had the factor been left out of the average, the flow would
  // be a thousandth of the +20 % point and a rejection box would follow SET FLOW.
  void timesThousandKeepsTheReading() {
    QFETCH(QString, field);
    QFETCH(QString, fs);
    QFETCH(QString, caption);
    QFETCH(QString, average);
    Bench b(fs);
    b.s.inputs.x1000 = true;
    b.meter.line = meterLine(field);
    b.tx.setXBits(5000);
    b.set(0);
    QCOMPARE(b.shots.size(), 1);
    QCOMPARE(b.shots[0].flow, caption);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});  // accepted: inside its +20 % window
    QCOMPARE(b.row(0)[0], average);
  }

  // The counter and ABORT stand at the row being matched (where the window
  // puts them for a row: tests/window/tst_binding) and show for every
  // reading; afterwards the counter keeps its last caption.
  void counterAndAbortStandAtTheRow_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("+ 20%") << 0;
    QTest::newRow("+ 100%") << 4;
    QTest::newRow("- 60%") << 7;
  }
  void counterAndAbortStandAtTheRow() {
    QFETCH(int, index);
    Bench b(QStringLiteral("1000"), 9, 1);
    // Turns the row into its flow at full scale 1000: row 4 gives 1000, and row 7 gives -200 x 3 =
    // -600, which is -60 %.
    b.meter.setFlow(index < 5 ? 200.0 * (index + 1) : -200.0 * (index - 4));
    b.set(index);
    QCOMPARE(b.shots.size(), 2);
    for (int i = 0; i < 2; ++i) {
      const Snapshot& s = b.shots[i];
      QCOMPARE(s.counter, QStringLiteral("Rdg (%1 of 2) >").arg(i + 1));
      QCOMPARE(s.runRow, index);
      QVERIFY(s.abortShown);
    }
    QVERIFY(b.runLabelsHidden());
    QCOMPARE(b.m.text(Field::Counter), QStringLiteral("Rdg (2 of 2) >"));
  }

  void abortEndsTheRunAfterTheCurrentReading_data() {
    QTest::addColumn<int>("pressedIn");  // 0-based reading of 3
    QTest::newRow("first of 3") << 0;
    QTest::newRow("last of 3") << 2;
  }
  void abortEndsTheRunAfterTheCurrentReading() {
    QFETCH(int, pressedIn);
    Bench b(QStringLiteral("1000"), 9, 2);
    b.meter.setFlow(200);
    bool abortShown = false;
    // ABORT is pressed while the meter's answer is awaited. The reading under way is still
    // finished, with its "!M" and its journal line, and only then does the run end; hence
    // pressedIn + 1 of each. Pressed in the last reading it still counts: all three are in, and
    // nothing is written.
    b.meter.beforeReply = [&](int i) {
      if (i == pressedIn) {
        abortShown = b.m.flag(Field::AbortShown);
        core::Abort(b.s.station);
      }
    };
    b.set(0);
    QVERIFY(abortShown);
    QCOMPARE(b.meter.requests, pressedIn + 1);
    QCOMPARE(b.tx.commands, QStringList(pressedIn + 1, QStringLiteral("!M")));  // nothing written
    QCOMPARE(b.s.op.messages.size(), 2);
    QCOMPARE(b.s.op.messages[1].prompt, QStringLiteral("Aborting Readings. "));
    QCOMPARE(b.s.op.messages[1].title, QStringLiteral("RUN ABORTED!"));
    QCOMPARE(b.row(0), QStringList({kCleared, kCleared, kCleared}));
    // The run has used up the request. One left standing would end the next match before it had
    // properly begun.
    QVERIFY(!b.s.station.takeAbort());
    // A run that ends early leaves this text as the last reply, although good replies to "!M" had
    // come in before the abort.
    QCOMPARE(b.s.station.knowledge().lastReply(), kBad);
    QCOMPARE(b.s.journal.calls.filter(QRegularExpression(QStringLiteral("^reading "))).size(), pressedIn + 1);
    QVERIFY(b.s.journal.calls.contains(QStringLiteral("ended Aborted \"\" \"\" \"\"")));
    QVERIFY(b.runLabelsHidden());
  }

  // The window closing (a signal) while a reading waits: the run ends as
  // aborted, as its operation does, not as failed; nothing is shown.
  void closingMidReadingIsAnAbort() {
    Bench b(QStringLiteral("1000"), 9, 2);  // N = 3
    b.meter.setFlow(200);
    b.meter.beforeReply = [&](int i) {
      // Closing during the second of three readings must not look like a silent instrument. Unlike
      // an ABORT by the operator it also brings up no RUN ABORTED! box, so SET FLOW stays the only
      // one.
      if (i == 1) b.s.station.close();
    };
    b.set(0);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
    QVERIFY(b.s.journal.calls.contains(QStringLiteral("ended Aborted \"\" \"\" \"\"")));
    QVERIFY(b.s.journal.calls.last().startsWith(QStringLiteral("outcome Aborted ")));
    QVERIFY(b.writesAfterMeasuring().isEmpty());
  }

  void averagesChangedDuringARun() {
    Bench b(QStringLiteral("1000"), 9, 4);  // N = 5
    const double flows[5] = {198, 199, 200, 201, 202};
    b.meter.beforeReply = [&](int i) {
      b.meter.setFlow(flows[i]);
      // The operator changes the list to one reading while the first of five is under way. The run
      // keeps the N it started with: the flows add up to 1000, and 1000 / 5 = 200 is accepted,
      // where dividing by the new N would give 1000 and a rejection.
      if (i == 0) b.s.inputs.readings = 0;
    };
    b.tx.setXBits(5000);
    b.set(0);
    QCOMPARE(b.meter.requests, 5);
    QCOMPARE(b.shots.last().counter, QStringLiteral("Rdg (5 of 5) >"));
    QCOMPARE(b.row(0)[0], QStringLiteral("200"));  // divided by the N of the start
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
  }

  // Each reading asks the meter first and the transmitter second, so the count of commands tells
  // where the run stopped. Both cases fail in the second of three readings.
  void silentInstrumentEndsTheRun_data() {
    QTest::addColumn<bool>("meterSilent");
    QTest::addColumn<QString>("message");
    QTest::newRow("meter") << true << kNotResponding9M2;
    QTest::newRow("transmitter") << false << kNotResponding7K4;
  }
  void silentInstrumentEndsTheRun() {
    QFETCH(bool, meterSilent);
    QFETCH(QString, message);
    Bench b(QStringLiteral("1000"), 9, 2);
    b.meter.setFlow(200);
    if (meterSilent)
      b.meter.silentAt = {1};
    else
      b.tx.silentAt = {1};
    b.set(0);
    // The first prompt is compared with itself on purpose: its wording is tested elsewhere, and
    // here only the message after it matters.
    QCOMPARE(b.s.op.prompts(), QStringList({b.s.op.messages[0].prompt, message}));
    QCOMPARE(b.meter.requests, 2);
    // With the meter silent in the second reading, only the first reading's "!M" went out. With
    // the transmitter silent, the second "!M" was sent and went unanswered.
    QCOMPARE(b.tx.commands.size(), meterSilent ? 1 : 2);
    QVERIFY(b.writesAfterMeasuring().isEmpty());
    QCOMPARE(b.row(0), QStringList({kCleared, kCleared, kCleared}));
    QCOMPARE(b.s.station.knowledge().lastReply(), kBad);
    QVERIFY(b.s.journal.calls.last().startsWith(meterSilent ? "outcome SilentMeter " : "outcome SilentTransmitter "));
    QVERIFY(b.runLabelsHidden());
  }

  // A "!M" reply that is not a clean reading ends the run as a silent
  // instrument does, at that reading, and says what came.
  void corruptMeasurementEndsTheRun_data() {
    // The X bits must be a whole number in their place in the line. A line feed in front moves the
    // field along by one and is refused too, and the box spells such a byte as <0x0A> so that the
    // operator can see it.
    QTest::addColumn<int>("at");  // the reading (0-based) whose reply is corrupt
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a letter in the field") << 1 << "M READING    :  5p25"
                                           << "M READING    :  5p25";
    QTest::newRow("line feed ahead (CR LF ends)") << 0 << "\nM READING    :  5125"
                                                  << "<0x0A>M READING    :  5125";
    QTest::newRow("a fraction") << 2 << "M READING    :  51.5"
                                << "M READING    :  51.5";
    QTest::newRow("no field") << 0 << "M READING"
                              << "M READING";
  }
  void corruptMeasurementEndsTheRun() {
    QFETCH(int, at);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    Bench b(QStringLiteral("1000"), 9, 2);  // three readings
    b.meter.setFlow(200);
    // The replies around the corrupt one are good, so the run has to stop at exactly that reading
    // and not at its end.
    b.onMeasure = [&](int i) { b.tx.measureLine = i == at ? reply : measureLine(5125); };
    const QString gridBefore = b.m.text(Field::Table, 0);
    b.set(0);
    QCOMPARE(b.s.op.titles(), QStringList({"SET FLOW", "BAD 7K4 READING!"}));
    QCOMPARE(b.s.op.messages[1].prompt, "The VKR7K4 sent \"" + shown +
                                         "\" for its X bits, which is not a whole number.\n"
                                         "The readings stopped here; nothing was written to the transmitter.\n"
                                         "What else waits on that line is thrown away before the next operation.");
    QCOMPARE(b.meter.requests, at + 1);
    QCOMPARE(b.tx.commands.size(), at + 1);
    QVERIFY(b.writesAfterMeasuring().isEmpty());
    QCOMPARE(b.row(0), QStringList({kCleared, kCleared, kCleared}));
    QCOMPARE(b.m.text(Field::Table, 0), gridBefore);
    QVERIFY(b.runLabelsHidden());
  }

  // A meter field that is not a number as the meter prints it (noise in
  // or around the digits, nothing where the flow stands) ends the run at
  // that reading, before its "!M", and names the bytes; nothing is written.
  void corruptMeterFieldEndsTheRun_data() {
    // The literals are split after \xff and \x00 because a hex escape would otherwise take in the
    // digits that follow. The length of 8 is given where a NUL occurs, since fromLatin1 would stop
    // there without it.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("at");  // the reading (0-based) whose reply is corrupt
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0xFF in the digits") << 0 << 1 << QString::fromLatin1(" 200\xff" "900") << " 200<0xFF>900";
    QTest::newRow("NUL in the fraction") << 0 << 0 << QString::fromLatin1(" 200.\x00" "00", 8) << " 200.<0x00>00";
    QTest::newRow("NUL before the digits") << 0 << 2 << QString::fromLatin1("\x00" "200.900", 8) << "<0x00>200.900";
    QTest::newRow("a letter for a digit") << 0 << 0 << " 2O0.900"
                                          << " 2O0.900";
    QTest::newRow("a letter behind") << 0 << 1 << " 200.90x"
                                     << " 200.90x";
    QTest::newRow("a blank inside") << 0 << 0 << " 20 0.90"
                                    << " 20 0.90";
    QTest::newRow("two points") << 0 << 0 << " 200.9.0"
                                << " 200.9.0";
    QTest::newRow("too short for a field") << 0 << 0 << ""
                                           << "";
    QTest::newRow("no digits") << 0 << 0 << "  ------"
                               << "  ------";
    // On the - side the text in the box differs from the field sent: " -200.90" is named as
    // "--200.90", with a sign in front of the field's own.
    QTest::newRow("- side: a sign behind its own") << 5 << 0 << " -200.90"
                                                   << "--200.90";
    QTest::newRow("- side: 0xFF") << 5 << 1 << QString::fromLatin1("-200\xff" "90") << "-200<0xFF>90";
  }
  void corruptMeterFieldEndsTheRun() {
    QFETCH(int, index);
    QFETCH(int, at);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    Bench b(QStringLiteral("1000"), 9, 2);  // three readings
    const double flow = index < 5 ? 200 : -200;
    b.meter.beforeReply = [&](int i) { b.meter.line = i == at ? meterLine(field) : meterLine(flow); };
    // The X bits carry the sign of the row's side, so the meter's field is the only thing in the
    // run that can end it.
    b.tx.measureLine = measureLine(index < 5 ? 5125 : -5125);
    const QString gridBefore = b.m.text(Field::Table, index);
    b.set(index);
    QCOMPARE(b.s.op.titles(), QStringList({"SET FLOW", "BAD 9M2 READING!"}));
    QCOMPARE(b.s.op.messages[1].prompt,
             "The VKR9M2 sent \"" + shown +
                 "\" for its flow, which is not a number as the meter prints one.\n"
                 "The readings stopped here; nothing was written to the transmitter.\n"
                 "What else waits on that line is thrown away before the next operation.");
    QCOMPARE(b.meter.requests, at + 1);
    // One fewer than the meter's requests: the flow is checked before the transmitter is asked, so
    // the bad reading has no "!M". A corrupt "!M" reply, by contrast, leaves both counts equal.
    QCOMPARE(b.tx.commands.size(), at);
    QVERIFY(b.writesAfterMeasuring().isEmpty());
    QCOMPARE(b.row(index), QStringList({kCleared, kCleared, kCleared}));
    QCOMPARE(b.m.text(Field::Table, index), gridBefore);
    QVERIFY(b.s.journal.calls.last().startsWith("outcome BadReply "));
  }

  // A write without an answer stops the point's writes; both registers are
  // read back and the grid shows what the transmitter holds (the default
  // table: it heard neither write).
  void failedWriteStopsThePointAndReadsItBack() {
    Bench b;
    b.meter.setFlow(200);
    b.tx.setXBits(10000);
    // The scripted transmitter counts its commands from 0. The single "!M" is number 0, so number
    // 1 is the first write of the point.
    b.tx.silentAt = {1};  // "!SE 43 ..." gets no answer
    b.set(0);
    // After the unanswered write the second "!SE" and the "!SU" and "!SC" are left out, but both
    // registers are still read. An unanswered write may or may not have been taken, so only the
    // read-back can tell what is held.
    QCOMPARE(b.tx.commands, QStringList({"!M", "!SE 43 10000", "!VE 43", "!VE 48"}));
    QCOMPARE(b.s.op.prompts().size(), 3);
    QCOMPARE(b.s.op.prompts()[1], kNotResponding7K4);
    QCOMPARE(b.s.op.titles()[2], QStringLiteral("WRITE NOT KEPT!"));
    for (const char* part : {"Register 43: sent 10000, holds 5000.",
                             "Register 48: not sent (the writes stopped), holds 5000.", "Match the point again"})
      QVERIFY2(b.s.op.prompts()[2].contains(QLatin1String(part)), qPrintable(b.s.op.prompts()[2]));
    QCOMPARE(b.row(0), QStringList({"200", "5000", "10000"}));  // the row keeps the averages
    // The grid had been set to 10000 before the write went out, so 5000 here shows that the
    // read-back replaced it. Entry 5 cannot show this, as the new Y bits and the default are both
    // 5000.
    QCOMPARE(b.m.text(Field::Table, 0), QStringLiteral("5000"));
    QCOMPARE(b.m.text(Field::Table, 5), QStringLiteral("5000"));
  }

  // Each row spoils one input and leaves the others good, so the box must name that input. "1000
  // ltr" shows that a number with text behind it is not taken as 1000.
  void refusedBeforeThePrompt_data() {
    QTest::addColumn<QString>("fs");
    QTest::addColumn<int>("avgRow");
    QTest::addColumn<int>("tolRow");
    QTest::addColumn<QString>("about");
    QTest::newRow("no full scale") << "" << 0 << 9 << "full scale";
    QTest::newRow("full scale not a number") << "1000 ltr" << 0 << 9 << "full scale";
    QTest::newRow("zero full scale") << "0" << 0 << 9 << "full scale";
    QTest::newRow("no number of readings") << "1000" << -1 << 9 << "Number of Readings";
    QTest::newRow("no tolerance") << "1000" << 0 << -1 << "Flow Tollerence";
  }
  void refusedBeforeThePrompt() {
    QFETCH(QString, fs);
    QFETCH(int, avgRow);
    QFETCH(int, tolRow);
    QFETCH(QString, about);
    Bench b(fs, tolRow, avgRow);
    // The grid entry and the row are given visible texts first. A match that cleared the row or
    // set the grid before checking its inputs would wipe them out, and the checks below would
    // notice.
    b.m.setText(Field::Table, QStringLiteral("12345"), 0);
    b.m.setText(Field::RowFlow, QStringLiteral("200"), 0);
    b.set(0);
    QCOMPARE(b.s.op.messages.size(), 1);
    QCOMPARE(b.s.op.messages[0].title, QStringLiteral("CANNOT MATCH!"));
    QVERIFY2(b.s.op.messages[0].prompt.contains(about), qPrintable(b.s.op.messages[0].prompt));
    QVERIFY(b.s.port7K4.writes.isEmpty());
    QVERIFY(b.s.port9M2.writes.isEmpty());
    QCOMPARE(b.m.text(Field::RowFlow, 0), QStringLiteral("200"));
    QCOMPARE(b.m.text(Field::Table, 0), QStringLiteral("12345"));
    QVERIFY(b.runLabelsHidden());
    // A refusal has to release the station as a finished run does, or no later operation could
    // start.
    QVERIFY(!b.s.station.busy());
  }

  void oneOperationAtATime() {
    Bench b;
    b.meter.setFlow(200);
    b.tx.setXBits(10000);
    // Three operations are started from inside a running match, while it waits for the
    // transmitter. They must be turned away with no box and no command, so the list below is that
    // of the one match, undisturbed.
    b.onMeasure = [&](int) {
      core::MatchPoint(b.s.station, 1);
      core::Zero(b.s.station);
      core::ReadSettings(b.s.station);
    };
    b.set(0);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(b.tx.commands, QStringList({"!M", "!SE 43 10000", "!SE 48 5000", "!SU", "!SC", "!VE 43", "!VE 48"}));
    QCOMPARE(b.meter.requests, 1);
    QVERIFY(!b.s.station.busy());
    // Once the run is over the next one starts.
    b.set(1);
    // Only the start of the second run is checked. The flow is still 200, outside the +40 %
    // window, so this match asks the meter once and is then rejected.
    QCOMPARE(b.meter.requests, 2);
  }

  void abortLeftFromAFailedRunDoesNotReachTheNext() {
    Bench b(QStringLiteral("1000"), 9, 1);
    b.meter.setFlow(200);
    b.meter.silentAt = {0};
    b.meter.beforeReply = [&](int i) {
      // The request number counts over the whole Bench, so this fires in the first run only. The
      // second run's two readings are requests 1 and 2, which makes three in all.
      if (i == 0) core::Abort(b.s.station);  // pressed while the meter is silent
    };
    b.tx.setXBits(5000);
    b.set(0);
    // The silent meter is the reason given, not the abort pressed meanwhile. That request is
    // therefore never acted on in this run and has to be dropped before the next one.
    QCOMPARE(b.s.op.prompts().mid(1), QStringList{kNotResponding9M2});
    b.s.op.messages.clear();
    b.set(0);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
    QCOMPARE(b.meter.requests, 3);
    QCOMPARE(b.row(0)[0], QStringLiteral("200"));
  }

  void closingTheWindowDuringARunSendsNothingMore() {
    Bench b(QStringLiteral("1000"), 9, 2);
    b.meter.setFlow(200);
    // The window closes while the first "!M" is on its way. No second reading, no write and no
    // further box may follow, even though three readings were chosen.
    b.onMeasure = [&](int) { b.s.station.close(); };
    b.set(0);
    QCOMPARE(b.tx.commands, QStringList{QStringLiteral("!M")});
    QCOMPARE(b.meter.requests, 1);
    QCOMPARE(b.s.op.titles(), QStringList{QStringLiteral("SET FLOW")});
  }
};

// Runs the tests on a QCoreApplication, without a display. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPointMatch)
#include "tst_pointmatch.moc"
