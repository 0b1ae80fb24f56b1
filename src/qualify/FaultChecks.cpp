// Faulty instruments on the simulated rig: the operator is told plainly,
// nothing more goes out, nothing wrong reaches the transmitter, and the
// rig works again once the fault is gone.

#include "core/Operations.h"
#include "core/Station.h"
#include "qualify/Rig.h"
#include "qualify/RigChecks.h"
#include "qualify/Steps.h"
#include "record/store/Recorder.h"

namespace qualify {

using core::journal::Operation;
using core::journal::Outcome;

// Both checks here go the same way: switch the fault on, take a mark, run one operation, collect
// the messages, wire bytes and records since the mark, clear the fault, and only then judge. The
// collecting is separate from the judging so that a failed expectation does not leave the fault on
// for the checks that follow.
Observed silentTransmitter(Rig& rig) {
  if (!rig.sim().command(QStringLiteral("silent 7k4 on")))
    return judged(false, QStringLiteral("the simulator refused: %1").arg(rig.sim().lastError()));
  // Taken after the fault is on and before the read, so that what is collected belongs to this
  // read alone.
  const Mark m = mark(rig);
  core::ReadSettings(rig.station());
  const QStringList shown = messagesSince(rig, m);
  const QByteArray tx = wireSince(rig, m, true);
  // Kept in a local because `op` points into it and is used until the end.
  const auto ops = operationsSince(rig, m);
  const record::store::OperationRecord* op = lastOf(ops, Operation::ReadSettings);
  rig.clearFaults();

  QStringList problems;
  const QString told =
      QStringLiteral("7K4 Quernvale: Your VKR7K4 is not responding, Please check cabling and Port configurations!");
  // The whole list is compared: the same message shown twice fails, as does a second, different
  // one.
  if (shown != QStringList{told}) problems << QStringLiteral("shown: %1").arg(listed(shown));
  // Also an exact comparison: a repeated request, "!VE 30\r!VE 30\r", would fail, and so would
  // another command after the first.
  if (tx != "!VE 30\r") problems << QStringLiteral("the transmitter received %1").arg(wireText(tx).left(200));
  if (!op || op->outcome != Outcome::SilentTransmitter)
    problems << QStringLiteral("the record does not keep the read as stopped by a silent transmitter");
  return judged(problems.isEmpty(),
                problems.isEmpty() ? QStringLiteral("told once that the VKR7K4 is not responding; one request sent; "
                                                    "recorded as stopped by a silent transmitter")
                                   : problems.join(QStringLiteral("; ")));
}

Observed babblingMeter(Rig& rig) {
  // A fifth of full scale, the flow for point 0: with a full scale of 50 the rig is set to 10.
  const double flow = 0.2 * rig.program().fullScale();
  rig.setFlow(flow);
  if (!rig.sim().command(QStringLiteral("garbage 9m2 on")))
    return judged(false, QStringLiteral("the simulator refused: %1").arg(rig.sim().lastError()));
  const Mark m = mark(rig);
  core::MatchPoint(rig.station(), 0);
  const QStringList shown = messagesSince(rig, m);
  const QByteArray tx = wireSince(rig, m, true);
  const auto ops = operationsSince(rig, m);
  const record::store::OperationRecord* op = lastOf(ops, Operation::PointMatch);
  rig.clearFaults();

  QStringList problems;
  // SET FLOW, then what ended the run.
  if (shown.size() != 2 || !shown.constFirst().startsWith(QLatin1String("SET FLOW: ")))
    problems << QStringLiteral("shown: %1").arg(listed(shown));
  // Searched for anywhere in the bytes sent, so the requests that only read may be there in
  // whatever number and order.
  for (const char* write : {"!SE", "!SU", "!SC", "!Z"})
    if (tx.contains(write)) problems << QStringLiteral("\"%1\" reached the transmitter").arg(QLatin1String(write));
  // A run without a recorded end counts as not accepted, which is enough here; a missing operation
  // or match is caught separately below.
  const bool accepted = op && op->match && op->match->end &&
                        op->match->end->result == core::journal::MatchResult::Accepted;
  if (!op || !op->match || accepted) problems << QStringLiteral("the record does not keep the run as not accepted");

  // Once the babble stops, the rig works again.
  const Mark after = mark(rig);
  core::ReadSettings(rig.station());
  // Counted from the second mark, so the messages of the failed run do not spoil this one.
  const QStringList then = messagesSince(rig, after);
  const auto readOps = operationsSince(rig, after);
  const record::store::OperationRecord* read = lastOf(readOps, Operation::ReadSettings);
  // Silence alone would not do: the read must also be on record as completed.
  if (!then.isEmpty() || !read || read->outcome != Outcome::Completed)
    problems << QStringLiteral("Get 7K4 Settings afterwards: %1").arg(listed(then));
  return judged(problems.isEmpty(), problems.isEmpty()
                                        ? QStringLiteral("the run ended with \"%1\"; nothing written; a read of the "
                                                         "settings afterwards went through")
                                              .arg(shown.value(1).simplified().left(100))
                                        : problems.join(QStringLiteral("; ")));
}

}  // namespace qualify
