// A kill during a match loses nothing but the reading in flight: the
// program in a process of its own matches +20 % on the simulator's ports
// and is killed (SIGKILL) after a few readings; the next start finds every
// reading whose pair the instruments had answered, but the last at most.

#include "qualify/KillCheck.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>

#include "core/Operations.h"
#include "qualify/Rig.h"
#include "qualify/RigChecks.h"
#include "qualify/Steps.h"
#include "record/store/RecordStore.h"
#include "record/store/Recorder.h"

namespace qualify {

namespace {
// Readings the instruments answer before the kill.
constexpr int kKillAfter = 5;
// Slows each reading a little, so that the kill falls amid the readings.
const QString kPace = QStringLiteral("delay 9m2 25");
// The whole run, on a machine that is busy.
constexpr int kLimitMs = 60000;
}  // namespace

int runKilledMatch(const QString& recordPath) {
  ScriptedTechnician technician;
  FixedInputs inputs;
  inputs.readings = kKillReadings;
  Program program(ProgramPorts{}, recordPath, technician, inputs);
  if (!program.ready()) {
    std::fprintf(stderr, "%s\n", qPrintable(program.why()));
    return 1;
  }
  core::ReadSettings(program.station());
  core::MatchPoint(program.station(), 0);
  program.settle();
  return 0;
}

Observed killDuringMatch(Rig& rig) {
  const QString record = rig.file(QStringLiteral("killed.sqlite"));
  rig.setFlow(0.2 * rig.program().fullScale());
  if (!rig.setFaults({kPace})) return judged(false, QStringLiteral("the simulator refused: %1").arg(rig.sim().lastError()));
  const Mark m = mark(rig);
  rig.program().releasePorts();

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VKR7K4_COM1"), rig.sim().transmitterPath());
  env.insert(QStringLiteral("VKR7K4_COM2"), rig.sim().meterPath());
  child.setProcessEnvironment(env);
  child.start(rig.options().program, {QStringLiteral("--qualify-child"), record});
  const auto answered = [&] { return int(wireSince(rig, m, true).count("!M\r")); };
  QDeadlineTimer limit(kLimitMs);
  int seen = 0;
  if (child.waitForStarted(kLimitMs)) {
    // (QProcess learns that the child ended only in a wait of its own.)
    while (!limit.hasExpired() && (seen = answered()) < kKillAfter && !child.waitForFinished(10)) {
    }
  }
  const bool killedInTime = child.state() == QProcess::Running && seen >= kKillAfter;
  child.kill();
  child.waitForFinished(kLimitMs);
  const int requested = answered();
  const QString childSaid = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
  rig.clearFaults();
  QString reopened;
  if (!rig.program().openPorts(&reopened)) return judged(false, QStringLiteral("the ports did not open again: ") + reopened);
  if (!killedInTime)
    return judged(false, QStringLiteral("the match had not taken %1 readings when it %2 (%3 asked) %4")
                             .arg(kKillAfter)
                             .arg(child.exitStatus() == QProcess::NormalExit ? QStringLiteral("ended")
                                                                             : QStringLiteral("was stopped"))
                             .arg(seen)
                             .arg(childSaid.left(300)));

  // The next start, as the program's: it finds the killed session and its rows.
  {
    record::store::Recorder next;
    if (!next.beginSession(record, {})) return judged(false, QStringLiteral("the record could not be opened again"));
    next.endSession();
  }
  record::store::RecordStore disk;
  if (!disk.open(record, record::store::RecordStore::Access::ReadOnly).usable())
    return judged(false, QStringLiteral("the record cannot be read"));
  const auto sessions = disk.sessions().list();
  if (sessions.size() != 2) return judged(false, QStringLiteral("%1 sessions in the record, not 2").arg(sessions.size()));
  const std::optional<record::store::SessionRecord> killed = disk.sessions().load(sessions.back().id);  // the older
  const record::store::OperationRecord* op =
      killed ? lastOf(killed->operations, core::journal::Operation::PointMatch) : nullptr;
  if (!op || !op->match) return judged(false, QStringLiteral("the killed session holds no match"));

  QStringList problems;
  if (!killed->info.interrupted || killed->info.end) problems << QStringLiteral("the session is not marked interrupted");
  if (op->outcome) problems << QStringLiteral("the match has an end recorded");
  const int kept = int(op->match->readings.size());
  for (int i = 0; i < kept; ++i)
    if (op->match->readings[std::size_t(i)].index != i + 1) problems << QStringLiteral("reading %1 is missing").arg(i + 1);
  // The transmitter had been asked for `requested` readings; the last may
  // have been in flight.
  if (kept < requested - 1 || kept > requested)
    problems << QStringLiteral("%1 readings kept of %2 asked").arg(kept).arg(requested);
  return judged(problems.isEmpty(),
                problems.isEmpty() ? QStringLiteral("killed after %1 readings were asked; the next start found the "
                                                    "session interrupted with readings 1 to %2")
                                         .arg(requested)
                                         .arg(kept)
                                   : problems.join(QStringLiteral("; ")));
}

}  // namespace qualify
