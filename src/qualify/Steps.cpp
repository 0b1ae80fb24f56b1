/*
 * Measures how far the rig's logs have grown, and later cuts out what was added since. A check
 * calls mark before its operation and hands the Mark to messagesSince, wireSince and
 * operationsSince afterwards; the cuts hold only while the logs grow at their ends. The other
 * functions turn bytes, lists and read-backs into text, or build the requests to compare the wire
 * with.
 */
#include "qualify/Steps.h"

#include "qualify/Rig.h"
#include "record/store/Recorder.h"

namespace qualify {

Mark mark(Rig& rig) {
  // Settled before counting, so that an operation still being recorded does not land past the
  // mark.
  rig.program().settle();
  return {rig.technician().shown.size(), rig.sim().received(true).size(), rig.sim().received(false).size(),
          rig.recorder().session().operations.size()};
}

QStringList messagesSince(Rig& rig, const Mark& m) { return rig.technician().texts(m.messages); }

QByteArray wireSince(Rig& rig, const Mark& m, bool transmitter) {
  return rig.sim().received(transmitter).mid(transmitter ? m.transmitterBytes : m.meterBytes);
}

std::vector<record::store::OperationRecord> operationsSince(Rig& rig, const Mark& m) {
  rig.program().settle();
  const auto& all = rig.recorder().session().operations;
  if (m.operations >= all.size()) return {};
  return {all.begin() + std::ptrdiff_t(m.operations), all.end()};
}

QString wireText(const QByteArray& bytes) {
  QString out;
  for (char ch : bytes) {
    // A plain char may be signed: byte 0xE9 would then be negative and pass for a control below
    // 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r')
      out += QStringLiteral("<CR>");
    else if (c < 0x20 || c >= 0x7f)
      out += QStringLiteral("<%1>").arg(c, 2, 16, QLatin1Char('0'));
    else
      out += QLatin1Char(ch);
  }
  return out;
}

QString listed(const QStringList& items) {
  return items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral("; "));
}

QByteArray readRequests(const QList<int>& regs) {
  QByteArray out;
  for (int reg : regs) out += "!VE " + QByteArray::number(reg).rightJustified(2, '0') + '\r';
  return out;
}

QList<int> tableRegisters() {
  QList<int> regs;
  for (int reg = 43; reg <= 62; ++reg) regs << reg;
  return regs;
}

QString readBackProblem(const record::store::OperationRecord& op, int count) {
  if (count >= 0 && int(op.readBacks.size()) != count)
    return QStringLiteral("%1 registers read back instead of %2").arg(op.readBacks.size()).arg(count);
  // An empty result means no problem; a register that gave no answer counts as wrong.
  QStringList wrong;
  for (const auto& rb : op.readBacks)
    if (!rb.held || *rb.held != rb.sent)
      wrong << QStringLiteral("register %1 sent %2, holds %3")
                   .arg(rb.reg, 2, 10, QLatin1Char('0'))
                   .arg(rb.sent, rb.held ? *rb.held : QStringLiteral("no answer"));
  return wrong.join(QStringLiteral("; "));
}

// The result points into ops, so the caller must keep that vector alive; a temporary would leave
// it dangling.
const record::store::OperationRecord* lastOf(const std::vector<record::store::OperationRecord>& ops,
                                             core::journal::Operation kind) {
  for (auto it = ops.rbegin(); it != ops.rend(); ++it)
    if (it->kind == kind) return &*it;
  return nullptr;
}

}  // namespace qualify
