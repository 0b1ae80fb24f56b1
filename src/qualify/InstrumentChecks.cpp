// The lab's own instruments, read only, when asked for: the settings read
// and one verification, through a port that lets out nothing but reads.

#include "core/Operations.h"
#include "core/Station.h"
#include "link/SerialPort.h"
#include "qualify/Rig.h"
#include "qualify/RigChecks.h"
#include "qualify/Steps.h"
#include "record/store/Recorder.h"

namespace qualify {

using core::journal::Operation;
using core::journal::Outcome;

namespace {

// What a check on the lab's instruments adds to what it observed: that
// nothing but reads went out.
Observed readOnly(Program& lab, QStringList problems, const QString& text) {
  // A refused command fails the check even though it did not go out: the operation tried to send
  // more than reads.
  if (!lab.refused().isEmpty())
    problems << QStringLiteral("refused before the wire: %1").arg(listed(lab.refused()));
  return judged(problems.isEmpty(), problems.isEmpty()
                                        ? text + QStringLiteral("; nothing but reads sent")
                                        : problems.join(QStringLiteral("; ")));
}

}  // namespace

// Reads the settings once and judges by the messages, the record and the register count. Both lab
// checks pass their findings through readOnly(), which adds the refused commands before the
// verdict is formed.
Observed readLabInstruments(Rig& rig) {
  Program* lab = rig.labInstruments();
  if (!lab->ready()) return judged(false, QStringLiteral("the lab's instruments: %1").arg(lab->why()));
  // The technician's list keeps growing over the checks, so only what comes after this count
  // belongs to this one.
  const qsizetype shownBefore = rig.labTechnician().shown.size();
  core::ReadSettings(lab->station());
  lab->settle();
  const QStringList shown = rig.labTechnician().texts(shownBefore);
  // A reference into the live session, and `op` points into it; no further operation may be
  // started while either is in use.
  const auto& ops = lab->recorder().session().operations;
  const record::store::OperationRecord* op = lastOf(ops, Operation::ReadSettings);
  QStringList problems;
  if (!shown.isEmpty()) problems << QStringLiteral("shown: %1").arg(listed(shown));
  // Completion alone is not enough: all 30 registers must be on record. A missing operation is
  // reported with 0.
  if (!op || op->outcome != Outcome::Completed || op->reads.size() != 30)
    problems << QStringLiteral("the read did not complete (%1 registers)").arg(op ? op->reads.size() : 0);
  const core::Model& model = lab->station().model();
  return readOnly(*lab, problems,
                  QStringLiteral("30 registers read on %1; Display High %2 %3")
                      .arg(lab->station().transmitter().devicePath(), model.text(core::Model::Field::DisplayHigh),
                           model.text(core::Model::Field::DisplayUnit)));
}

Observed verifyLabInstruments(Rig& rig) {
  Program* lab = rig.labInstruments();
  if (!lab->ready()) return judged(false, QStringLiteral("the lab's instruments: %1").arg(lab->why()));
  const qsizetype shownBefore = rig.labTechnician().shown.size();
  // The flow is not set here as it is on the simulated rig; the SET FLOW message asks for it.
  core::VerifyPoint(lab->station(), 0);
  lab->settle();
  const QStringList shown = rig.labTechnician().texts(shownBefore);
  const auto& ops = lab->recorder().session().operations;
  const record::store::OperationRecord* op = lastOf(ops, Operation::Verify);
  QStringList problems;
  // Just the one prompt is expected; another message after it means that something went wrong on
  // the way.
  if (shown.size() != 1 || !shown.constFirst().startsWith(QLatin1String("SET FLOW: ")))
    problems << QStringLiteral("shown: %1").arg(listed(shown));
  // Returns before the result is dereferenced below, yet still through readOnly(), so that refused
  // commands are reported here too.
  if (!op || op->outcome != Outcome::Completed || !op->verification || !op->verification->result)
    return readOnly(*lab, problems << QStringLiteral("the verification did not complete"), QString());
  const record::store::VerificationResult& r = *op->verification->result;
  // `pass` goes into the text and not into the verdict: a transmitter outside its permissible
  // error is a finding about the instrument, and the check still passes if the verification itself
  // ran through.
  return readOnly(*lab, problems,
                  QStringLiteral("%1 pairs; the transmitter's error %2 % of full scale (against %3 % permissible: "
                                 "%4 by the error alone)")
                      .arg(r.count)
                      .arg(r.errorFs, 0, 'f', 4)
                      .arg(r.mpe)
                      .arg(r.pass ? QStringLiteral("within") : QStringLiteral("outside")));
}

}  // namespace qualify
