// The operations of the work order on the simulated rig, each through the
// station as its button runs it, judged by what the technician was shown,
// what the instruments received and hold, and what the record kept.

#include <cmath>

#include "common/Numbers.h"
#include "core/Operations.h"
#include "core/Restore.h"
#include "core/Station.h"
#include "link/TransmitterCommands.h"
#include "qualify/Rig.h"
#include "qualify/RigChecks.h"
#include "qualify/Steps.h"
#include "record/report/VerificationStage.h"
#include "record/store/Codes.h"
#include "record/store/Recorder.h"

namespace qualify {

using comms::tx::LinearTable;

using core::journal::Operation;
using core::journal::Outcome;
using Field = core::Model::Field;

namespace {

// The point every operation check matches and verifies: +20 %, row 0.
constexpr int kRow = 0;
// As a fraction of the full scale: a flow of 300 at a full scale of 1500, and of 240 at 1200.
constexpr double kPointFraction = 0.2;

// The order counts as well as the set, because readSettings compares the requests on the wire byte
// for byte. Nine fixed registers, the twenty of the table and register 32 at the end make the 30
// it expects in the record.
const QList<int>& settingsReadOrder() {
  static const QList<int> regs = [] {
    QList<int> r{30, 3, 40, 4, 5, 6, 7, 8, 10};
    r << tableRegisters() << 32;
    return r;
  }();
  return regs;
}

// Each register as the simulator holds it.
std::optional<QStringList> simTable(Rig& rig) {
  // The values follow the order of tableRegisters(), so two such lists can be compared directly.
  // One register that cannot be had makes the whole result empty, not a partial table.
  QStringList values;
  for (int reg : tableRegisters()) {
    const std::optional<QString> v = rig.sim().reg(reg);
    if (!v) return std::nullopt;
    values << *v;
  }
  return values;
}

// In the same order as simTable, so the two compare directly. The remainder picks the point: a
// register seven past the first lies in the second run and gets the default of point 2.
QStringList defaultTable() {
  QStringList values;
  for (int reg : tableRegisters()) {
    // Each of the four runs of five registers: the default of point 0 ... 4.
    values << QString::number(LinearTable::defaultValue((reg - LinearTable::kFirstRegister) % LinearTable::kPoints));
  }
  return values;
}

// The outcome as the record codes it ("silent_meter").
QString outcomeText(const record::store::OperationRecord* op) {
  if (!op) return QStringLiteral("not recorded");
  if (!op->outcome) return QStringLiteral("recorded without an end");
  return QStringLiteral("recorded as ") + record::store::codes::outcome(*op->outcome);
}

// False for a null operation and for one without an outcome, since an empty optional equals no
// value; after a true result op can be dereferenced.
bool completed(const record::store::OperationRecord* op) { return op && op->outcome == Outcome::Completed; }

// A verification of the point at its nominal flow: the error it found, and
// the truth the simulator knows there.
struct Verified {
  QStringList problems;
  QString text;
};

// Sets the nominal flow, asks the simulator for the truth there, runs the verification and then
// judges message, wire, record and error. What `within` bounds depends on asLeft: true limits the
// size of the error itself, false limits how far it lies from the simulator's true error, which
// may itself be large.
Verified verifyPoint(Rig& rig, bool asLeft, double within) {
  Verified v;
  const double flow = kPointFraction * rig.program().fullScale();
  rig.setFlow(flow);
  const std::optional<SimulatorProcess::Truth> truth = rig.sim().truth();
  // Marked once the flow is set and the truth is known, just before the operation, so that the
  // messages, traffic and operations taken since the mark belong to the verification alone.
  const Mark m = mark(rig);
  core::VerifyPoint(rig.station(), kRow);
  const QStringList shown = messagesSince(rig, m);
  const QByteArray tx = wireSince(rig, m, true);
  const auto ops = operationsSince(rig, m);
  const record::store::OperationRecord* op = lastOf(ops, Operation::Verify);

  const int n = rig.inputs().readings;
  if (shown.size() != 1 || !shown.constFirst().startsWith(QLatin1String("SET FLOW: ")))
    v.problems << QStringLiteral("shown: %1").arg(listed(shown));
  // Exactly one measure request for each reading and nothing else: with three readings, "!M" three
  // times. A write or an extra request in between makes the bytes differ.
  if (tx != QByteArray("!M\r").repeated(n))
    v.problems << QStringLiteral("the transmitter received %1").arg(wireText(tx).left(300));
  if (!completed(op) || !op->verification || !op->verification->result) {
    v.problems << QStringLiteral("no completed verification: %1").arg(outcomeText(op));
    return v;
  }
  const record::store::VerificationResult& r = *op->verification->result;
  const auto& session = rig.recorder().session();
  // The stage needs the position in the whole session, while op points into ops, the tail of it.
  // With seven operations in the session and two since the mark, the second of them gets 1 + (7 -
  // 2) = 6, the last index.
  const std::size_t index = std::size_t(&*op - &ops.front()) + (session.operations.size() - ops.size());
  const record::report::VerificationStage stage = record::report::verificationStage(session, index);
  v.text = QStringLiteral("%1 pairs at %2, error %3 % FS, staged %4")
               .arg(r.count)
               .arg(common::num::General(flow), common::num::FixedAwayFromZero(r.errorFs, 4),
                    record::report::stageText(stage));
  if (r.count != n) v.problems << QStringLiteral("%1 pairs instead of %2").arg(r.count).arg(n);
  if (asLeft ? !stage.asLeft : !stage.asFound)
    v.problems << QStringLiteral("staged %1").arg(record::report::stageText(stage));
  if (asLeft) {
    if (std::abs(r.errorFs) > within)
      v.problems << QStringLiteral("the error is more than %1 % FS").arg(common::num::General(within));
  } else if (!truth || !truth->errorFs) {
    v.problems << QStringLiteral("the simulator gave no true error");
  } else {
    v.text += QStringLiteral("; the simulator's true error %1 % FS").arg(common::num::FixedAwayFromZero(*truth->errorFs, 4));
    if (std::abs(r.errorFs - *truth->errorFs) > within)
      v.problems << QStringLiteral("it differs from the true error by more than %1 % FS").arg(common::num::General(within));
  }
  return v;
}

// Passes with the text alone when the list is empty. Otherwise the problems are joined and the
// text follows in brackets: "a" and "b" with the text "t" give "a; b (t)".
Observed fromProblems(const QStringList& problems, const QString& text) {
  return judged(problems.isEmpty(), problems.isEmpty() ? text : problems.join(QStringLiteral("; ")) +
                                                                    (text.isEmpty() ? QString() : QStringLiteral(" (") + text + QStringLiteral(")")));
}

}  // namespace

Observed readSettings(Rig& rig) {
  const Mark m = mark(rig);
  core::ReadSettings(rig.station());
  const QStringList shown = messagesSince(rig, m);
  const QByteArray tx = wireSince(rig, m, true);
  const auto ops = operationsSince(rig, m);
  const record::store::OperationRecord* op = lastOf(ops, Operation::ReadSettings);

  QStringList problems;
  if (!shown.isEmpty()) problems << QStringLiteral("shown: %1").arg(listed(shown));
  if (tx != readRequests(settingsReadOrder()))
    problems << QStringLiteral("the transmitter received %1").arg(wireText(tx).left(300));
  const core::Model& model = rig.station().model();
  const QString high = model.text(Field::DisplayHigh), unit = model.text(Field::DisplayUnit);
  // Expects the full scale still at 1500, so this has to run before preset, which leaves 1200.
  if (high != u"1500" || unit != u"ltr/min")
    problems << QStringLiteral("Display High shows \"%1\" \"%2\"").arg(high, unit);
  if (!completed(op) || !op->fullRead || op->reads.size() != 30) {
    problems << QStringLiteral("the read %1 (%2 registers)").arg(outcomeText(op)).arg(op ? op->reads.size() : 0);
  } else {
    QStringList differing;
    for (const auto& read : op->reads)
      if (const std::optional<QString> held = rig.sim().reg(read.reg); !held || *held != read.received)
        differing << QStringLiteral("%1: recorded %2").arg(read.reg).arg(read.received);
    if (!differing.isEmpty()) problems << QStringLiteral("recorded unlike the transmitter: %1").arg(listed(differing));
    if (!rig.recorder().session().asFound) problems << QStringLiteral("no as-found configuration in the record");
  }
  return fromProblems(problems, QStringLiteral("30 registers read in order; Display High %1 %2; recorded as found")
                                    .arg(high, unit));
}

// The limit is on the distance to the simulator's true error: at a full scale of 1500, 0.01 % FS
// is 0.15.
Observed verifyAsFound(Rig& rig) {
  const Verified v = verifyPoint(rig, false, 0.01);
  return fromProblems(v.problems, v.text);
}

// A full scale of 1200.0 must turn up as 12000 in register 08, which counts in tenths, and as 1200
// in the Display High field, with ten read-backs in the record.
Observed preset(Rig& rig) {
  // The full scale of another work order: every later check runs on it.
  rig.inputs().fullScale = QStringLiteral("1200.0");
  const Mark m = mark(rig);
  core::Preset(rig.station());
  const QStringList shown = messagesSince(rig, m);
  const auto ops = operationsSince(rig, m);
  const record::store::OperationRecord* op = lastOf(ops, Operation::Preset);

  QStringList problems;
  if (!shown.isEmpty()) problems << QStringLiteral("shown: %1").arg(listed(shown));
  const std::optional<QString> held = rig.sim().reg(8);
  if (held != u"12000") problems << QStringLiteral("the transmitter holds %1 in register 08").arg(held.value_or("nothing"));
  if (!completed(op)) problems << QStringLiteral("the operation %1").arg(outcomeText(op));
  if (op) {
    // readBackProblem gives an empty text when the operation's read-backs are as expected; the
    // number says how many there must be.
    if (const QString p = readBackProblem(*op, 10); !p.isEmpty()) problems << p;
  }
  const QString high = rig.station().model().text(Field::DisplayHigh);
  if (high != u"1200") problems << QStringLiteral("Display High shows \"%1\"").arg(high);
  return fromProblems(problems, QStringLiteral("register 08 holds 12000; 10 registers read back as sent; Display High %1")
                                    .arg(high));
}

// The verdict rests on the exact message, the single request on the wire, the completed operation
// and the offset afterwards. The offset before is only quoted in the result.
Observed zero(Rig& rig) {
  const std::optional<QStringList> before = rig.sim().command(QStringLiteral("offset"));
  const Mark m = mark(rig);
  core::Zero(rig.station());
  const QStringList shown = messagesSince(rig, m);
  const QByteArray tx = wireSince(rig, m, true);
  const std::optional<QStringList> after = rig.sim().command(QStringLiteral("offset"));
  const record::store::OperationRecord* op = nullptr;
  const auto ops = operationsSince(rig, m);
  op = lastOf(ops, Operation::Zero);

  QStringList problems;
  if (shown != QStringList{QStringLiteral("DEVICE ZEROED: OK, Your VKR7K4 has been zero'ed")})
    problems << QStringLiteral("shown: %1").arg(listed(shown));
  if (tx != "!Z\r") problems << QStringLiteral("the transmitter received %1").arg(wireText(tx));
  const QString offsetBefore = before ? before->value(0) : QString(), offsetAfter = after ? after->value(0) : QString();
  if (offsetAfter != u"offset 0") problems << QStringLiteral("the simulator's %1 after").arg(offsetAfter);
  if (!completed(op)) problems << QStringLiteral("the operation %1").arg(outcomeText(op));
  return fromProblems(problems, QStringLiteral("DEVICE ZEROED; %1 before, %2 after").arg(offsetBefore, offsetAfter));
}

Observed matchPoint(Rig& rig) {
  const double flow = kPointFraction * rig.program().fullScale();
  rig.setFlow(flow);
  const std::optional<SimulatorProcess::Truth> truth = rig.sim().truth();
  const Mark m = mark(rig);
  core::MatchPoint(rig.station(), kRow);
  const QStringList shown = messagesSince(rig, m);
  const QByteArray tx = wireSince(rig, m, true);
  const auto ops = operationsSince(rig, m);
  const record::store::OperationRecord* op = lastOf(ops, Operation::PointMatch);

  QStringList problems;
  if (shown.size() != 1 || !shown.constFirst().startsWith(QLatin1String("SET FLOW: ")))
    problems << QStringLiteral("shown: %1").arg(listed(shown));
  const int n = rig.inputs().readings;
  // The same X is expected in 43 and 53, with 5000 in 48 and 58. Without a truth a "?" takes its
  // place, which the bytes on the wire cannot match.
  const QByteArray x = truth ? QByteArray::number(truth->xBits) : QByteArray("?");
  // The point and its mirror on the LHZ scale, saved, committed, read back.
  const QByteArray expected = QByteArray("!M\r").repeated(n) + "!SE 43 " + x + "\r!SE 48 5000\r!SE 53 " + x +
                              "\r!SE 58 5000\r!SU\r!SC\r" + readRequests({43, 48, 53, 58});
  // With two readings the sequence is "!M" twice, four writes, "!SU", "!SC" and four "!VE". The
  // end of the traffic is quoted, not its beginning, because the writes come after the
  // measurements.
  if (tx != expected) problems << QStringLiteral("the transmitter received %1").arg(wireText(tx).right(200));
  QStringList held;
  for (int reg : {43, 48, 53, 58}) held << rig.sim().reg(reg).value_or(QStringLiteral("?"));
  if (held != QStringList{QString::fromLatin1(x), QStringLiteral("5000"), QString::fromLatin1(x), QStringLiteral("5000")})
    problems << QStringLiteral("the transmitter holds %1 in 43, 48, 53, 58").arg(held.join(QStringLiteral(", ")));
  // Each level is tested before the next is read: a match that never ended has no end and counts
  // as not accepted, even if the operation itself completed.
  const bool accepted = op && op->match && op->match->end &&
                        op->match->end->result == core::journal::MatchResult::Accepted;
  if (!completed(op) || !accepted) problems << QStringLiteral("the operation %1, the run not accepted").arg(outcomeText(op));
  if (op && op->match && int(op->match->readings.size()) != n)
    problems << QStringLiteral("%1 readings recorded instead of %2").arg(op->match->readings.size()).arg(n);
  if (op) {
    if (const QString p = readBackProblem(*op, 4); !p.isEmpty()) problems << p;
  }
  return fromProblems(problems, QStringLiteral("accepted at %1 ltr/min after %2 readings; X %3, Y 5000 written, saved "
                                               "and read back")
                                    .arg(common::num::General(flow))
                                    .arg(n)
                                    .arg(QString::fromLatin1(x)));
}

Observed resetTable(Rig& rig) {
  // Read before anything is reset, and used twice: to make sure the reset has something to change,
  // and to judge the copy the record keeps.
  const std::optional<QStringList> before = simTable(rig);
  const QStringList defaults = defaultTable();
  QStringList problems;
  // A reset of a table that already holds the defaults cannot show its writes kept.
  if (!before || *before == defaults)
    return judged(false, QStringLiteral("the transmitter already held the default table before the reset, so its "
                                        "writes cannot be shown to be kept"));
  const Mark m = mark(rig);
  core::ResetLinearTable(rig.station());
  const QStringList shown = messagesSince(rig, m);
  const auto ops = operationsSince(rig, m);
  const record::store::OperationRecord* op = lastOf(ops, Operation::ResetTable);

  if (shown.size() != 1 || !shown.constFirst().startsWith(QLatin1String("CONFIRM!: ")))
    problems << QStringLiteral("shown: %1").arg(listed(shown));
  if (simTable(rig) != defaults) problems << QStringLiteral("the transmitter does not hold the default table");
  if (!completed(op)) problems << QStringLiteral("the operation %1").arg(outcomeText(op));
  if (op) {
    if (const QString p = readBackProblem(*op, 20); !p.isEmpty()) problems << p;
    QStringList kept;
    // The record's snapshot is laid out in the same register order as `before`; a missing copy or
    // register becomes "?" and shows up as a difference.
    for (int reg : tableRegisters()) kept << (op->before ? op->before->value(reg).value_or("?") : QStringLiteral("?"));
    if (kept != *before) problems << QStringLiteral("the copy before the reset is not what the transmitter held");
  }
  return fromProblems(problems, QStringLiteral("CONFIRM! asked; the default table written and read back; the table "
                                               "before it kept in the record"));
}

Observed restoreTable(Rig& rig) {
  // The copy the record kept before the reset: the matched table.
  rig.program().settle();
  // Needs resetTable to have run in this session, since the values to restore come from that
  // operation.
  const auto& all = rig.recorder().session().operations;
  const record::store::OperationRecord* reset = lastOf(all, Operation::ResetTable);
  if (!reset || !reset->before) return judged(false, QStringLiteral("the record holds no copy kept before a reset"));
  // A copy by value, since reset points into the recorder's own list, which gains an entry when
  // the restore below is recorded.
  const core::journal::TransmitterSnapshot recorded = *reset->before;
  const std::optional<QStringList> now = simTable(rig);
  QStringList want;
  // Counts the registers the restore has to write. If four differ, the message must name 4 and the
  // operation must hold four read-backs, so rewriting registers that were already right would fail
  // the check.
  int differing = 0;
  for (int i = 0; i < tableRegisters().size(); ++i) {
    want << recorded.value(tableRegisters()[i]).value_or(QStringLiteral("?"));
    if (now && now->value(i) != want.last()) ++differing;
  }
  if (differing == 0) return judged(false, QStringLiteral("the transmitter already held the recorded table"));

  const Mark m = mark(rig);
  core::Restore(rig.station(), recorded, [](const QList<core::RestoreLine>&) { return true; },
                QStringLiteral("Qualification: the copy kept before the reset"));
  const QStringList shown = messagesSince(rig, m);
  const auto ops = operationsSince(rig, m);
  const record::store::OperationRecord* op = lastOf(ops, Operation::Restore);

  QStringList problems;
  const QString restored = QStringLiteral("RESTORED: The VKR7K4 holds the recorded values again: %1 registers written "
                                          "and read back.")
                               .arg(differing);
  if (shown != QStringList{restored}) problems << QStringLiteral("shown: %1").arg(listed(shown));
  if (simTable(rig) != want) problems << QStringLiteral("the transmitter does not hold the recorded table");
  if (!completed(op)) problems << QStringLiteral("the operation %1").arg(outcomeText(op));
  if (op) {
    if (const QString p = readBackProblem(*op, differing); !p.isEmpty()) problems << p;
  }
  return fromProblems(problems, QStringLiteral("%1 registers written and read back; the transmitter holds the "
                                               "recorded table")
                                    .arg(differing));
}

// Works on the table that the earlier checks left in the transmitter. Here 0.01 % FS bounds the
// error itself, in either direction.
Observed verifyAsLeft(Rig& rig) {
  const Verified v = verifyPoint(rig, true, 0.01);
  return fromProblems(v.problems, v.text);
}

// Goes through the whole session, not only what came since a mark, so it has to follow the checks
// that write. The record and the wire are searched independently, since one could be right where
// the other is not.
Observed everyWriteReadBack(Rig& rig) {
  rig.program().settle();
  QStringList problems;
  int writes = 0, groups = 0;
  for (const record::store::OperationRecord& op : rig.recorder().session().operations) {
    // Every register an answered write of the operation went to is read
    // back holding what was sent.
    bool wrote = false;
    for (const core::journal::CommandSent& c : op.commands) {
      // An unanswered write is not counted, and the prefix leaves out "!SU", "!SC" and the
      // requests that only read.
      if (!c.answered || !c.command.startsWith(QLatin1String("!SE "))) continue;
      wrote = true;
      ++writes;
      // In "!SE 43 5000" the two characters from position 4 are "43".
      const int reg = c.command.mid(4, 2).toInt();
      bool found = false;
      for (const auto& rb : op.readBacks) found = found || (rb.reg == reg && rb.held && *rb.held == rb.sent);
      if (!found) problems << QStringLiteral("\"%1\" not read back holding what was sent").arg(c.command);
    }
    // Counts operations that wrote, not writes: a match with four answered writes adds one here
    // and four to `writes`.
    groups += wrote ? 1 : 0;
  }
  // On the wire: each "!SE nn" is followed by the group's "!SC" and then
  // by a "!VE nn".
  const QByteArray tx = rig.sim().received(true);
  int onWire = 0;
  for (qsizetype at = tx.indexOf("!SE "); at >= 0; at = tx.indexOf("!SE ", at + 1)) {
    ++onWire;
    const QByteArray reg = tx.mid(at + 4, 2);
    // The search for the read-back starts at the save, and that for the save at the write, which
    // enforces the order. In "!SE 43 ...", "!SE 48 ...", "!SC", "!VE 43", "!VE 48" the two writes
    // share one save and each finds its own read-back.
    const qsizetype sc = tx.indexOf("!SC\r", at);
    if (sc < 0 || tx.indexOf("!VE " + reg + '\r', sc) < 0)
      problems << QStringLiteral("\"!SE %1\" on the wire without a save and a read-back after it").arg(QString::fromLatin1(reg));
  }
  // Both loops report nothing for a session without writes, so this keeps it from passing.
  if (writes == 0) problems << QStringLiteral("the session wrote nothing");
  return fromProblems(problems, QStringLiteral("%1 answered writes in %2 operations of the record, %3 on the wire, "
                                               "each read back holding what was sent")
                                    .arg(writes)
                                    .arg(groups)
                                    .arg(onWire));
}

}  // namespace qualify
