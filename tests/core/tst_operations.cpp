// The five operations on the station alone, with scripted instruments, a
// scripted operator and inputs, and no widget: what goes on the wire, what
// the model shows, and what the journal hears, call by call.

#include <QtTest>
#include <cmath>

#include "core/Operations.h"
#include "link/TransmitterCommands.h"
#include "support/StationRig.h"
#include "support/Texts.h"

using comms::tx::LinearTable;

using Field = core::Model::Field;

namespace {

// The journal lines of a read of every register on the defaults, each
// shown as the model shows it.
QStringList defaultRead(bool full) {
  QStringList calls = {
      "register 30 \"10000\" shown \"1.0000\"", "register 3 \"0\" shown \"\"",
      "register 40 \"0\" shown \"\"",           "register 4 \"0\" shown \"0 Pa\"",
      "register 5 \"2500\" shown \"2500 Pa\"",  "register 6 \"1\" shown \"\"",
      "register 7 \"0\" shown \"0\"",           "register 8 \"15000\" shown \"1500\"",
      "register 10 \"14\" shown \"ltr/min\"",
  };
  for (int k = 0; k < 20; ++k) {
    const QString v = QString::number(5000 * (k % 5 + 1));
    calls << QStringLiteral("register %1 \"%2\" shown \"%2\"").arg(43 + k).arg(v);
  }
  if (full) calls << "register 32 \"2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0\" shown \"\"";
  calls << QStringLiteral("settings %1").arg(full ? "full" : "partial");
  return calls;
}

QStringList concat(std::initializer_list<QStringList> parts) {
  QStringList all;
  for (const QStringList& p : parts) all << p;
  return all;
}

}  // namespace

class TestOperations : public QObject {
  Q_OBJECT
 private slots:
  void readSettingsFillsTheModelAndTheInputs() {
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    tx.loadDefaults();
    r.station.model().setText(Field::RowFlow, "190", 3);
    core::ReadSettings(r.station);

    QCOMPARE(r.journal.calls, concat({{"started ReadSettings"}, defaultRead(true), {"outcome Completed \"\""}}));
    core::Model& m = r.station.model();
    QCOMPARE(m.text(Field::DisplayHigh), QStringLiteral("1500"));
    QCOMPARE(m.text(Field::Table, 19), QStringLiteral("25000"));
    QCOMPARE(m.text(Field::RowFlow, 3), core::kClearedRow);
    QVERIFY(!m.flag(Field::MatchCovered));
    QVERIFY(m.flag(Field::PresetPanel));
    QCOMPARE(m.value(Field::ReadProgress), 0);
    // The preset's inputs as read.
    QCOMPARE(r.inputs.model, 3);
    QVERIFY(r.inputs.lhz);
    QCOMPARE(r.inputs.fullScale, QStringLiteral("1500"));
    QCOMPARE(r.inputs.unit, 14);
    QCOMPARE(r.inputs.decimals, 1);
    // The snapshot holds the registers as received.
    QCOMPARE(r.journal.snapshots.size(), 1);
    QCOMPARE(r.journal.snapshots[0].value(comms::tx::kRegDisplayHigh), std::optional<QString>("15000"));
    QCOMPARE(r.journal.snapshots[0].value(LinearTable::registerAt(int(19))), std::optional<QString>("25000"));
    QVERIFY(r.op.messages.isEmpty());
  }

  // Each bar on the 7K4 Settings tab counts to its operation's last step:
  // the progress reaches the bar's end, never beyond it, and is cleared.
  void eachBarCountsToItsOperationsLastStep_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("steps");
    QTest::newRow("Get 7K4 Settings") << int(Field::ReadProgress) << core::kReadSettingsSteps;
    QTest::newRow("PRESET 7K4") << int(Field::PresetProgress) << core::kPresetSteps;
    QTest::newRow("Reset Linear Table") << int(Field::ResetProgress) << core::kResetTableSteps;
  }
  void eachBarCountsToItsOperationsLastStep() {
    QFETCH(int, field);
    QFETCH(int, steps);
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    tx.loadDefaults();
    core::Model& m = r.station.model();
    int most = 0;
    QObject::connect(&m, &core::Model::changed, [&](Field f, int) {
      if (f == Field(field)) most = std::max(most, m.value(f));
    });
    if (Field(field) == Field::ReadProgress) {
      core::ReadSettings(r.station);
    } else if (Field(field) == Field::PresetProgress) {
      r.inputs.model = 3;  // "K4 2500 Pa"
      r.inputs.fullScale = QStringLiteral("150.5");
      r.inputs.decimals = 1;
      r.inputs.unit = 14;  // "ltr/min"
      core::Preset(r.station);
    } else {
      core::ResetLinearTable(r.station);
    }
    QVERIFY2(r.journal.calls.last().startsWith(QLatin1String("outcome Completed")), qPrintable(r.journal.calls.last()));
    QCOMPARE(most, steps);
    QCOMPARE(m.value(Field(field)), 0);
  }

  // How each way out of a read is reported: which instrument, and why.
  void readSettingsOutcomes_data() {
    QTest::addColumn<int>("silentAt");  // -1: none
    QTest::addColumn<QString>("reg04");
    QTest::addColumn<QString>("last");
    QTest::newRow("silent at the first") << 0 << "0"
                                         << "outcome SilentTransmitter \"Your VKR7K4 is not responding,\"";
    QTest::newRow("a bad value") << -1 << "x"
                                 << "outcome BadReply \"The VKR7K4 sent \"x\" for regist\"";
  }
  void readSettingsOutcomes() {
    QFETCH(int, silentAt);
    QFETCH(QString, reg04);
    QFETCH(QString, last);
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    tx.loadDefaults();
    tx.registers[4] = reg04;
    if (silentAt >= 0) tx.silentAt = {silentAt};
    core::ReadSettings(r.station);
    QCOMPARE(r.journal.calls.first(), QStringLiteral("started ReadSettings"));
    QCOMPARE(r.journal.calls.last(), last);
    QVERIFY(!r.journal.calls.join('\n').contains("settings "));
    QCOMPARE(r.station.model().value(Field::ReadProgress), 0);
  }

  void presetJournalsEveryCommandThenTheRefresh() {
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    tx.loadDefaults();
    r.inputs.model = 1;
    r.inputs.lhz = false;
    r.inputs.fullScale = "150.5";
    r.inputs.decimals = 1;
    r.inputs.unit = 13;
    tx.silentAt = {11};  // "!SU" goes unanswered
    core::Preset(r.station);
    const QStringList written = {"!SE 05 1500",  "!SE 32 1500,1500,1500,1530,6023,1125,443,0,9025,1076,0",
                                 "!SE 07 -1505", "!SE 04 -1500",
                                 "!SE 08 1505",  "!SE 05 1500",
                                 "!SE 06 1",     "!SE 10 13",
                                 "!SE 30 10000", "!SE 02 1",
                                 "!SE 42 1"};
    // Nothing was read before, so the copy holds nothing; every register
    // written is read back once, in the order of the writes.
    QStringList expected = {"started Preset", "before (nothing)"};
    for (const QString& c : written) expected << "command " + c + " \"OK\"";
    expected << "command !SU unanswered"
             << "command !SC \"OK\"";
    const QStringList readBack = {"5 \"1500\"",  "32 \"1500,1500,1500,1530,6023,1125,443,0,9025,1076,0\"",
                                  "7 \"-1505\"", "4 \"-1500\"",
                                  "8 \"1505\"",  "6 \"1\"",
                                  "10 \"13\"",   "30 \"10000\"",
                                  "2 \"1\"",     "42 \"1\""};
    for (const QString& rb : readBack) {
      const int blank = int(rb.indexOf(' '));
      expected << QStringLiteral("readback %1 sent %2 held %2").arg(rb.left(blank), rb.mid(blank + 1));
    }
    // The refresh reads what the preset wrote.
    QStringList refresh = defaultRead(false);
    refresh[3] = "register 4 \"-1500\" shown \"-1500 Pa\"";
    refresh[4] = "register 5 \"1500\" shown \"1500 Pa\"";
    refresh[6] = "register 7 \"-1505\" shown \"-150.5\"";
    refresh[7] = "register 8 \"1505\" shown \"150.5\"";
    refresh[8] = "register 10 \"13\" shown \"ltr/sec\"";
    expected << refresh << "outcome SilentTransmitter \"Your VKR7K4 is not responding,\"";
    QCOMPARE(r.journal.calls, expected);
    // The refresh was a partial read; the next one is a full read again.
    const qsizetype before = tx.commands.size();
    core::ReadSettings(r.station);
    QCOMPARE(tx.commands.size(), before + 30);
    QCOMPARE(tx.commands.last(), QStringLiteral("!VE 32"));
  }

  void refusalsSendNothing_data() {
    QTest::addColumn<int>("operation");  // 0 preset, 1 reset cancelled, 2 match without a full scale
    QTest::newRow("preset without inputs") << 0;
    QTest::newRow("reset cancelled") << 1;
    QTest::newRow("match without a full scale") << 2;
  }
  void refusalsSendNothing() {
    QFETCH(int, operation);
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    r.op.answer = [](const core::Message&) { return false; };
    const char* started[] = {"started Preset", "started ResetTable", "started PointMatch"};
    if (operation == 0) core::Preset(r.station);
    if (operation == 1) core::ResetLinearTable(r.station);
    if (operation == 2) core::MatchPoint(r.station, 0);
    QVERIFY(tx.commands.isEmpty());
    QCOMPARE(r.op.messages.size(), 1);
    QCOMPARE(r.journal.calls.size(), 2);
    QCOMPARE(r.journal.calls[0], QString::fromLatin1(started[operation]));
    QVERIFY(r.journal.calls[1].startsWith("outcome Refused "));
  }

  // Reset without a Read settings before it: the table is read first and
  // held as the copy, then written, then read back.
  void resetAndZero() {
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    tx.loadDefaults();
    for (int reg = 43; reg <= 62; ++reg) tx.registers[reg] = QString::number(reg * 10);
    core::ResetLinearTable(r.station);
    const QStringList& calls = r.journal.calls;
    QCOMPARE(calls.size(), 1 + 20 + 1 + 20 + 2 + 20 + 1);
    QCOMPARE(calls[1], QStringLiteral("register 43 \"430\" shown \"\""));
    QCOMPARE(calls[20], QStringLiteral("register 62 \"620\" shown \"\""));
    QVERIFY2(calls[21].startsWith("before 43 \"430\", 44 \"440\", ") && calls[21].endsWith(", 62 \"620\""),
             qPrintable(calls[21]));
    QCOMPARE(r.journal.copies.size(), 1);
    QCOMPARE(r.journal.copies[0].value(LinearTable::registerAt(int(19))), std::optional<QString>("620"));
    QVERIFY(!r.journal.copies[0].value(comms::tx::kRegGain));  // only what is overwritten
    QCOMPARE(calls[22], QStringLiteral("command !SE 43  5000 \"OK\""));
    QCOMPARE(calls[25], QStringLiteral("command !SE 58  5000 \"OK\""));
    QCOMPARE(calls[42], QStringLiteral("command !SU \"OK\""));
    QCOMPARE(calls[44], QStringLiteral("readback 43 sent \"5000\" held \"5000\""));
    QCOMPARE(calls[63], QStringLiteral("readback 62 sent \"25000\" held \"25000\""));
    QCOMPARE(calls.last(), QStringLiteral("outcome Completed \"Are you sure you want to RESET\""));
    QCOMPARE(r.station.model().text(Field::Table, 19), QStringLiteral("25000"));

    // A second reset holds the copy from the read-back: nothing is read first.
    r.journal.calls.clear();
    tx.commands.clear();
    core::ResetLinearTable(r.station);
    QCOMPARE(tx.commands.first(), QStringLiteral("!SE 43  5000"));
    QCOMPARE(r.journal.copies[1].value(LinearTable::registerAt(int(0))), std::optional<QString>("5000"));

    r.journal.calls.clear();
    r.station.knowledge().keepReply("kept");
    core::Zero(r.station);
    QCOMPARE(r.journal.calls, QStringList({"started Zero", "command !Z \"!Z\"",
                                           "outcome Completed \"OK, Your VKR7K4 has been zero'\""}));
    QCOMPARE(r.station.knowledge().lastReply(), QStringLiteral("kept"));  // the echo is not kept
  }

  // A match: the setup, each reading once both instruments answered and
  // before the next request, the result, the writes of an accepted point.
  void matchJournal_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("xBits");
    QTest::addColumn<double>("flow");
    QTest::addColumn<QStringList>("tail");  // after the readings
    QTest::newRow("accepted") << 0 << 10000 << 200.0
                              << QStringList{"ended Accepted \"200\" \"5000\" \"10000\"",
                                             "before (nothing)",
                                             "command !SE 43 10000 \"OK\"",
                                             "command !SE 48 5000 \"OK\"",
                                             "command !SE 53 10000 \"OK\"",
                                             "command !SE 58 5000 \"OK\"",
                                             "command !SU \"OK\"",
                                             "command !SC \"OK\"",
                                             "readback 43 sent \"10000\" held \"10000\"",
                                             "readback 48 sent \"5000\" held \"5000\"",
                                             "readback 53 sent \"10000\" held \"10000\"",
                                             "readback 58 sent \"5000\" held \"5000\"",
                                             "outcome Completed \"Please set a flow between 190 \""};
    QTest::newRow("outside the window") << 0 << 10000 << 250.0
                                        << QStringList{"ended RejectedOutsideWindow \"250\" \"6250\" \"10000\"",
                                                       "outcome Rejected \"SORRY, the average flow is out\""};
    QTest::newRow("wrong sign") << 0 << -10 << 200.0
                                << QStringList{"ended RejectedWrongSign \"200\" \"5000\" \"-10\"",
                                               "outcome Rejected \"SORRY, the average flow is out\""};
  }
  void matchJournal() {
    QFETCH(int, row);
    QFETCH(int, xBits);
    QFETCH(double, flow);
    QFETCH(QStringList, tail);
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    ScriptedMeter meter(r.port9M2);
    meter.crlf = false;
    meter.setFlow(flow);
    tx.setXBits(xBits);
    r.station.model().setText(Field::DisplayHigh, "1000");
    r.station.model().setText(Field::DisplayUnit, "ltr/min");
    r.inputs.readings = 1;  // two readings
    // A reading is journalled before the next request goes out.
    QList<int> readingsAtRequest;
    meter.beforeReply = [&](int) { readingsAtRequest << int(r.journal.readings.size()); };
    core::MatchPoint(r.station, row);

    const QString reading = QStringLiteral("reading %1 \"%2\" flow %3 y %4 x %5 \"M READING    :%6\"");
    const QString field = QString::asprintf("%8.3f", flow);
    const int y = int(flow / 1000 * 25000);
    QStringList expected = {"started PointMatch", "match row 0 20% 190..210 N=2 \"1.0 %\" fs 1000 ltr/min",
                            reading.arg(1).arg(field).arg(flow).arg(y).arg(xBits).arg(xBits, 6),
                            reading.arg(2).arg(field).arg(flow).arg(y).arg(xBits).arg(xBits, 6)};
    QCOMPARE(r.journal.calls, expected + tail);
    QCOMPARE(readingsAtRequest, QList<int>({0, 1}));
    QVERIFY(r.journal.readings[0].time.isValid());
  }

  void matchEndedEarly_data() {
    QTest::addColumn<bool>("meterSilent");
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("meter silent") << true << false << "SilentMeter";
    QTest::newRow("transmitter silent") << false << false << "SilentTransmitter";
    QTest::newRow("aborted") << false << true << "Aborted";
  }
  void matchEndedEarly() {
    QFETCH(bool, meterSilent);
    QFETCH(bool, abort);
    QFETCH(QString, outcome);
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    ScriptedMeter meter(r.port9M2);
    meter.setFlow(200);
    r.station.model().setText(Field::DisplayHigh, "1000");
    if (meterSilent) meter.silent = true;
    if (!meterSilent && !abort) tx.silent = true;
    if (abort) core::Abort(r.station);
    core::MatchPoint(r.station, 0);
    const QString result = abort ? "Aborted" : "Failed";
    QCOMPARE(r.journal.calls.mid(r.journal.calls.size() - 2, 1),
             QStringList{QStringLiteral("ended %1 \"\" \"\" \"\"").arg(result)});
    QVERIFY2(r.journal.calls.last().startsWith("outcome " + outcome + " "), qPrintable(r.journal.calls.last()));
    QCOMPARE(r.station.model().text(Field::RowFlow, 0), core::kClearedRow);
    QVERIFY(!r.station.model().flag(Field::AbortShown));
    QCOMPARE(r.station.model().matchRunRow(), -1);
  }

  // N from a target U: after the first five readings the estimate is
  // asked with them, and again with all the readings each time the N it
  // gave is reached, until it answers with no more than were taken (the U
  // of every reading taken meets the target) or the list's largest is
  // reached, which says so and goes on with those readings. No answer at
  // the first estimate ends the run with the reason, nothing written.
  void targetChoosesTheReadings_data() {
    QTest::addColumn<QList<int>>("answers");  // to each question in turn; -1: cannot be reached
    QTest::addColumn<QList<int>>("askedAt");  // the readings taken at each question
    QTest::addColumn<QString>("box");         // the box after SET FLOW; "": none
    QTest::newRow("met with the first five") << QList<int>{5} << QList<int>{5} << QString();
    QTest::newRow("fewer than taken") << QList<int>{3} << QList<int>{5} << QString();
    QTest::newRow("seven, then met") << QList<int>{7, 7} << QList<int>{5, 7} << QString();
    QTest::newRow("seven, short of it: nine") << QList<int>{7, 9, 8} << QList<int>{5, 7, 9} << QString();
    QTest::newRow("beyond the largest: the bound says so")
        << QList<int>{40, 40} << QList<int>{5, 12} << QStringLiteral("TARGET NOT REACHED");
    QTest::newRow("out of reach later: on to the bound")
        << QList<int>{7, -1, -1} << QList<int>{5, 7, 12} << QStringLiteral("TARGET NOT REACHED");
    QTest::newRow("cannot be reached") << QList<int>{-1} << QList<int>{5} << QStringLiteral("TARGET NOT REACHABLE!");
  }
  // Without the steady-flow gate, the readings of a flow still settling
  // (from 100 to 200 with a time constant of three readings) do not enter
  // the estimate: it is asked once the five latest can no longer be biased
  // by a tenth of the target's u (0.125 ltr/min), with those alone, and
  // their N counts on top of the readings left out (which the run's
  // averages still hold: that is the gate's to leave out).
  void theEstimateLeavesOutASettlingFlow() {
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    ScriptedMeter meter(r.port9M2);
    meter.beforeReply = [&](int request) { meter.setFlow(200 - 100 * std::exp(-request / 3.0)); };
    tx.setXBits(10000);
    r.station.model().setText(Field::DisplayHigh, "1000");
    r.station.model().setText(Field::DisplayUnit, "ltr/min");
    r.inputs.readings = 1;
    r.inputs.options.targetUFs = 0.25;
    r.inputs.options.largestN = 60;
    QList<core::ReadingsQuestion> asked;
    r.station.setReadingsEstimator([&](const core::ReadingsQuestion& q) {
      asked << q;
      return core::ReadingsAnswer{5, QString()};
    });
    core::MatchPoint(r.station, 0);
    QCOMPARE(asked.size(), 1);
    const auto& q = asked.front();
    QCOMPARE(int(q.readings.size()), 5);
    for (const auto& reading : q.readings) QVERIFY2(std::fabs(reading.flow - 200) <= 0.125, qPrintable(QString::number(reading.flow)));
    // 3 ln(100 / 0.125) = 20 readings settling, then the five.
    const int left = q.readings.front().index - 1;
    QVERIFY2(left >= 18 && left <= 25, qPrintable(QString::number(left)));
    QCOMPARE(q.largestN, 60 - left);
    QCOMPARE(int(r.journal.readings.size()), left + 5);
  }

  // The steady-flow gate watches the transmitter too: with the meter
  // standing at 200 from the start, X bits that lag behind it (from 5000
  // to 10000 with a time constant of four readings) hold the count back
  // until they stand within the limit, a tenth of a u of an eighth of the
  // permissible error of 1.0 % of 1000 ltr/min (0.125 ltr/min, 3.1 X bits
  // at 25000 to full scale): 4 ln(5000 / 3.1), some 30 readings.
  void theGateWaitsForTheTransmittersLag() {
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    ScriptedMeter meter(r.port9M2);
    meter.beforeReply = [&](int request) {
      meter.setFlow(200);
      tx.setXBits(int(std::lround(10000 - 5000 * std::exp(-request / 4.0))));
    };
    r.station.model().setText(Field::DisplayHigh, "1000");
    r.station.model().setText(Field::DisplayUnit, "ltr/min");
    r.inputs.readings = 2;  // three
    r.inputs.options.steadyGate = true;
    core::MatchPoint(r.station, 0);
    QCOMPARE(int(r.journal.readings.size()), 3);
    for (const auto& reading : r.journal.readings)
      QVERIFY2(std::fabs(reading.xBits - 10000) <= 3.2, qPrintable(QString::number(reading.xBits)));
    // The meter alone stands from its first reading: it would have counted
    // after ten.
    QVERIFY2(meter.requests - 3 >= 25, qPrintable(QString::number(meter.requests)));
  }

  void targetChoosesTheReadings() {
    QFETCH(QList<int>, answers);
    QFETCH(QList<int>, askedAt);
    QFETCH(QString, box);
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    ScriptedMeter meter(r.port9M2);
    meter.setFlow(200);
    tx.setXBits(10000);
    r.station.model().setText(Field::DisplayHigh, "1000");
    r.station.model().setText(Field::DisplayUnit, "ltr/min");
    r.inputs.readings = 1;  // two readings chosen: the target replaces them
    r.inputs.options.targetUFs = 0.25;
    r.inputs.options.largestN = 12;
    QList<core::ReadingsQuestion> asked;
    r.station.setReadingsEstimator([&](const core::ReadingsQuestion& q) {
      const int answer = answers.value(int(asked.size()), -1);
      asked << q;
      return answer < 0 ? core::ReadingsAnswer{std::nullopt, QStringLiteral("Too much scatter.")}
                        : core::ReadingsAnswer{answer, QString()};
    });
    core::MatchPoint(r.station, 0);
    QList<int> at;
    for (const core::ReadingsQuestion& q : asked) {
      at << int(q.readings.size());
      QCOMPARE(q.targetFs, 0.25);
      QCOMPARE(q.largestN, 12);
      QCOMPARE(q.setup.targetUFs, std::optional(0.25));
    }
    QCOMPARE(at, askedAt);
    const int taken = askedAt.last();
    QCOMPARE(int(r.journal.readings.size()), taken);
    QCOMPARE(tx.commands.count("!M"), taken);
    QCOMPARE(r.op.titles(), box.isEmpty() ? QStringList{"SET FLOW"} : QStringList({"SET FLOW", box}));
    if (box == u"TARGET NOT REACHABLE!") {
      QCOMPARE(r.op.messages.last().prompt,
               QStringLiteral("The target expanded uncertainty of 0.25 % of full scale cannot be reached. "
                              "Too much scatter.\nThe readings stopped here; nothing was written to the "
                              "transmitter."));
      QVERIFY2(r.journal.calls.last().startsWith("outcome TargetNotReached "), qPrintable(r.journal.calls.last()));
      QCOMPARE(r.station.model().text(Field::RowFlow, 0), core::kClearedRow);
      QVERIFY(tx.commands.filter("!SE").isEmpty());
    } else {
      if (!box.isEmpty())
        QVERIFY2(r.op.messages.last().prompt.startsWith(QStringLiteral(
                     "The readings reached the most the list allows, 12, short of the target expanded uncertainty "
                     "of 0.25 % of full scale.")),
                 qPrintable(r.op.messages.last().prompt));
      QVERIFY2(r.journal.calls.last().startsWith("outcome Completed "), qPrintable(r.journal.calls.last()));
      QCOMPARE(r.station.model().text(Field::Counter), QStringLiteral("Rdg (%1 of %1) >").arg(taken));
      QVERIFY(tx.commands.contains("!SE 43 10000"));
    }
  }

  // An operation started while another waits is refused, and says so.
  void aSecondOperationIsRefused() {
    StationRig r;
    ScriptedTransmitter tx(r.port7K4);
    tx.loadDefaults();
    bool once = false;
    r.clock.onWait = [&](qint64) {
      if (once) return;
      once = true;
      core::Zero(r.station);
    };
    core::ReadSettings(r.station);
    QCOMPARE(r.journal.calls.mid(0, 3), QStringList({"started ReadSettings", "started Zero", "outcome Refused \"\""}));
    QVERIFY(!tx.commands.contains("!Z"));
    QCOMPARE(r.journal.calls.last(), QStringLiteral("outcome Completed \"\""));
  }
};

QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
