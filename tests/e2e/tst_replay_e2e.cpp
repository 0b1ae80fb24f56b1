// A session recorded by the running program, exported from its record and
// played back by `vkr-sim --replay` to the program again: the same
// messages, the same record and the same requests on both wires. The fixture
// tests/e2e/fixtures/mid-match-timeout.jsonl is such a recording of a field
// fault (the meter falls silent at the third of four readings), with the
// record of that session in mid-match-timeout.record.txt beside it. A
// program that departs from a recording is told so by the replay, with the
// request and the byte, and is answered no more.

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "link/TrafficFile.h"
#include "link/TrafficTap.h"
#include "record/store/Recorder.h"
#include "record/report/TrafficExport.h"
#include "record/store/TrafficRecord.h"
#include "support/Controls.h"
#include "support/SimStation.h"

using sim::Instr;

namespace {

const QString kFixtures = QStringLiteral(VKR_E2E_FIXTURES);

// The program as main() builds it, on two given devices: the window, its
// record in `recordFile`, both lines logged and kept with the session.
struct Program {
  Program(const QString& path7K4, const QString& path9M2, const QString& recordFile)
      : serial7K4([path7K4](int) { return path7K4; }), serial9M2([path9M2](int) { return path9M2; }) {
    record::store::SessionInfo info;
    info.version = QStringLiteral("1.2");
    started = recorder.beginSession(recordFile, info);
    kept.emplace(log, recorder);
    w = std::make_unique<window::FrmMain>(window::FrmMain::Parts{parts.station, parts.binding, store, &recorder, &log});
    w->setMessageSeam([this](const window::MessageBoxRequest& r) {
      boxes << r.title + QStringLiteral(": ") + r.prompt;
      return true;
    });
    w->Form_Load();
  }
  ~Program() {
    w.reset();
    kept.reset();
    recorder.endSession();
  }

  // Read settings, then SET +20 % with four readings at 1.0 %.
  void runTheSession() {
    control<QPushButton>(*w, "btnGet7K4")->click();
    control<QComboBox>(*w, "lst7K4Averages")->setCurrentIndex(3);
    control<QComboBox>(*w, "lstFlowTol")->setCurrentIndex(9);
    control<QPushButton>(*w, "btnSet", 0)->click();
  }

  comms::EventLoopClock clock;
  comms::QtSerialPort serial7K4;
  comms::QtSerialPort serial9M2;
  HookedPort hooked7K4{serial7K4};
  HookedPort hooked9M2{serial9M2};
  comms::traffic::TrafficLog log{clock};
  comms::TrafficTap tap7K4{hooked7K4, log, comms::traffic::Line::Transmitter};
  comms::TrafficTap tap9M2{hooked9M2, log, comms::traffic::Line::Meter};
  MemorySettingsStore store;
  record::store::Recorder recorder;
  std::optional<record::store::SessionTraffic> kept;
  StationParts parts{tap7K4, tap9M2, clock, &recorder};
  std::unique_ptr<window::FrmMain> w;
  QStringList boxes;
  bool started = false;
};

// What a session's record says, without its times, uid and devices: one
// line a fact, so that two records compare line by line.
QStringList recordText(const record::store::SessionRecord& s) {
  QStringList out;
  for (const record::store::OperationRecord& op : s.operations) {
    out << QStringLiteral("operation %1 outcome %2: %3")
               .arg(int(op.kind))
               .arg(op.outcome ? int(*op.outcome) : -1)
               .arg(op.message);
    for (const core::journal::RegisterRead& r : op.reads)
      out << QStringLiteral("  read %1 \"%2\" shown \"%3\"").arg(r.reg).arg(r.received, r.shown);
    for (const core::journal::CommandSent& c : op.commands)
      out << QStringLiteral("  command \"%1\" answered %2 \"%3\"").arg(c.command).arg(c.answered).arg(c.reply);
    if (!op.match) continue;
    for (const record::store::RecordedReading& r : op.match->readings)
      out << QStringLiteral("  reading %1: meter \"%2\" flow %3 y %4 x %5 transmitter \"%6\"")
                 .arg(r.index)
                 .arg(r.meterField)
                 .arg(r.flow)
                 .arg(r.yBits)
                 .arg(r.xBits)
                 .arg(r.transmitterReply);
    if (op.match->end)
      out << QStringLiteral("  match ended %1 \"%2\" \"%3\" \"%4\"")
                 .arg(int(op.match->end->result))
                 .arg(op.match->end->averageFlow, op.match->end->averageY, op.match->end->averageX);
  }
  return out;
}

// The bytes the program sent on one line, in order.
QByteArray sent(const std::vector<comms::traffic::Entry>& entries, comms::traffic::Line line) {
  QByteArray out;
  for (const comms::traffic::Entry& e : entries)
    if (e.line == line && e.kind == comms::traffic::Kind::Out) out += e.bytes;
  return out;
}

// vkr-sim --replay FILE, with the devices it plays on.
struct Replay {
  explicit Replay(const QString& file) {
    process.setProgram(qEnvironmentVariable("VKR_SIM"));
    process.setArguments({QStringLiteral("--replay"), file, QStringLiteral("--env")});
    process.start();
    if (!process.waitForStarted()) return;
    // Its two environment lines name the devices.
    QString out;
    while (!(path[0].size() && path[1].size()) && process.waitForReadyRead(5000)) {
      out += QString::fromLocal8Bit(process.readAllStandardOutput());
      for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(QStringLiteral("VKR7K4_COM1="))) path[0] = line.mid(12);
        if (line.startsWith(QStringLiteral("VKR7K4_COM2="))) path[1] = line.mid(12);
      }
    }
  }
  ~Replay() {
    if (process.state() != QProcess::NotRunning) {
      process.write("quit\n");
      if (!process.waitForFinished(5000)) process.kill();
      process.waitForFinished();
    }
  }
  // Ends it and returns what it said.
  QString finish(int* code) {
    process.write("quit\n");
    process.closeWriteChannel();
    process.waitForFinished(5000);
    *code = process.exitCode();
    return QString::fromLocal8Bit(process.readAllStandardError());
  }
  QProcess process;
  QString path[2];
};

struct Played {
  QStringList boxes;
  QStringList record;
  std::vector<comms::traffic::Entry> traffic;
  QString said;
  int code = -1;
};

// Plays `file` to a fresh program that runs the session (or `instead`).
void play(const QString& file, const QString& recordFile, Played* out, std::function<void(Program&)> instead = {}) {
  Replay replay(file);
  QVERIFY2(!replay.path[0].isEmpty() && !replay.path[1].isEmpty(), "the replay named no devices");
  {
    Program p(replay.path[0], replay.path[1], recordFile);
    QVERIFY(p.started);
    instead ? instead(p) : p.runTheSession();
    out->boxes = p.boxes;
    out->record = recordText(p.recorder.session());
    out->traffic = p.log.since(0);
  }
  out->said = replay.finish(&out->code);
}

QString loadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class TestReplayE2E : public QObject {
  Q_OBJECT

 private slots:
  // Recorded against the simulator with the meter falling silent at its
  // third request, exported from the record, replayed: the same boxes, the
  // same record, the same requests. VKR_KEEP_RECORDING=DIR keeps the
  // recording and its record there (how the fixture was made).
  void aRecordedFaultReplaysAsItHappened() {
    QTemporaryDir dir;
    sim::Simulator sim;
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    sim.setNoise(0);
    sim.setFlow(300);
    const QString file = dir.filePath(QStringLiteral("session.jsonl"));
    QStringList boxes, recordLines;
    std::vector<comms::traffic::Entry> original;
    {
      Program p(sim.hostPath(Instr::Transmitter), sim.hostPath(Instr::Meter), dir.filePath(QStringLiteral("a.sqlite")));
      QVERIFY(p.started);
      p.hooked9M2.beforeWrite = [&](int i, const QString&) { sim.setSilent(Instr::Meter, i == 2); };
      p.runTheSession();
      boxes = p.boxes;
      recordLines = recordText(p.recorder.session());
      original = p.log.since(0);
      p.kept->flush();
      QVERIFY2(record::report::exportTraffic(p.recorder.finishedStore(),
                                             p.recorder.finishedStore().sessions().list().front().id, file, &error),
               qPrintable(error));
    }
    QCOMPARE(boxes, QStringList({QStringLiteral("SET FLOW: Please set a flow between 285 ltr/min  and  315 ltr/min"),
                                 QStringLiteral("7K4 Quernvale: ") + kNotResponding9M2}));
    const QString keep = qEnvironmentVariable("VKR_KEEP_RECORDING");
    if (!keep.isEmpty()) {
      QFile::remove(keep + QStringLiteral("/mid-match-timeout.jsonl"));
      QFile::copy(file, keep + QStringLiteral("/mid-match-timeout.jsonl"));
      QFile out(keep + QStringLiteral("/mid-match-timeout.record.txt"));
      QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
      out.write((QStringList(boxes).replaceInStrings(QRegularExpression(QStringLiteral("^")), QStringLiteral("box ")) +
                 recordLines)
                    .join(u'\n')
                    .toUtf8() +
                '\n');
    }

    Played again;
    play(file, dir.filePath(QStringLiteral("b.sqlite")), &again);
    QCOMPARE(again.boxes, boxes);
    QCOMPARE(again.record, recordLines);
    for (comms::traffic::Line line : {comms::traffic::Line::Transmitter, comms::traffic::Line::Meter})
      QCOMPARE(sent(again.traffic, line), sent(original, line));
    QVERIFY2(again.said.contains(QStringLiteral("complete")), qPrintable(again.said));
    QCOMPARE(again.code, 0);
  }

  // The fixture: the field fault, replayed through the program.
  void theFixtureReplaysEndToEnd() {
    QTemporaryDir dir;
    const QString file = kFixtures + QStringLiteral("/mid-match-timeout.jsonl");
    comms::traffic::FileHeader header;
    std::vector<comms::traffic::Entry> recorded;
    QString error;
    QVERIFY2(comms::traffic::readFile(file, &header, &recorded, &error), qPrintable(error));

    Played again;
    play(file, dir.filePath(QStringLiteral("record.sqlite")), &again);
    const QStringList expected =
        loadText(kFixtures + QStringLiteral("/mid-match-timeout.record.txt")).split(u'\n', Qt::SkipEmptyParts);
    QStringList got = again.boxes;
    got.replaceInStrings(QRegularExpression(QStringLiteral("^")), QStringLiteral("box "));
    QCOMPARE(got + again.record, expected);
    for (comms::traffic::Line line : {comms::traffic::Line::Transmitter, comms::traffic::Line::Meter})
      QCOMPARE(sent(again.traffic, line), sent(recorded, line));
    // The silence is kept: the meter's third request is answered by nothing.
    const auto meterTimeOuts =
        std::count_if(again.traffic.begin(), again.traffic.end(), [](const comms::traffic::Entry& e) {
          return e.line == comms::traffic::Line::Meter && e.kind == comms::traffic::Kind::TimeOut;
        });
    QCOMPARE(meterTimeOuts, 1);
    QCOMPARE(again.code, 0);
  }

  // A program that asks what the recording did not: the replay names the
  // request, its place and the byte, and answers nothing more, so the
  // program times out as with a silent transmitter.
  void aDepartureIsReportedAndEndsTheReplay() {
    QTemporaryDir dir;
    Played again;
    play(kFixtures + QStringLiteral("/mid-match-timeout.jsonl"), dir.filePath(QStringLiteral("record.sqlite")), &again,
         [](Program& p) { control<QPushButton>(*p.w, "btnZero7K4")->click(); });
    QCOMPARE(again.boxes, QStringList{QStringLiteral("7K4 Quernvale: ") + kNotResponding7K4});
    QVERIFY2(again.said.contains(
                 QStringLiteral("7K4 request 1 (log entry 2, \"!VE 30<CR>\") departs from the recording at byte 2: "
                                "expected 'V' (0x56), got 'Z' (0x5a)")),
             qPrintable(again.said));
    QCOMPARE(again.code, 3);
  }
};

QTEST_MAIN(TestReplayE2E)
#include "tst_replay_e2e.moc"
