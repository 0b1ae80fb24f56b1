/*
 * Carries one group of register writes from the journal copy to the final comparison. Each write
 * is noted in sent_ and order_, which check() later walks to read the registers back and fill
 * checks_; message() builds the operator's text from that list. holdCopy() has to come before the
 * writes, because each write clears the very holding it would copy. Failed exchanges are reported
 * to run_ along the way, but only check() decides whether the values were kept.
 */
#include "core/CheckedWrites.h"

#include <QStringList>

#include "common/Numbers.h"
#include "core/Registers.h"
#include "link/RegisterTable.h"
#include "link/SerialPort.h"

namespace core {

using comms::tx::LinearTable;

QString TableCaption(const std::optional<QString>& held) {
  if (!held) return QStringLiteral("?");
  const std::optional<double> v = comms::tx::DecodeTableValue(*held);
  return v ? common::num::General(*v) : QStringLiteral("?");
}

// A register that was never sent counts as not kept, even if it already holds the wanted value, so
// a group that stopped early cannot pass.
bool CheckedWrites::Check::kept() const { return sent && held && SameValue(reg, *sent, *held); }

CheckedWrites::CheckedWrites(Station& station, Station::Run& run, QString nextStep, Replies replies)
    : s_(station), run_(run), nextStep_(std::move(nextStep)), replies_(replies) {}

void CheckedWrites::holdCopy(const QList<int>& registers) {
  s_.journal().snapshotBeforeWrite(SnapshotOf(s_.knowledge().holdings(), registers));
}

bool CheckedWrites::write(int reg, const QString& value, const QString& command) {
  // Noted before sending, so a write that gets no answer is still read back. Writing registers 43,
  // 44 and 43 again leaves order_ as 43, 44, and the read-back is compared with the second value
  // of 43.
  if (!sent_.contains(reg)) order_ << reg;
  sent_[reg] = value;
  // Unknown until the read-back says.
  s_.knowledge().setHolding(reg, std::nullopt);
  if (answered(s_.send(command, reg, value))) return true;
  run_.exchangeFailed();
  return false;
}

bool CheckedWrites::writeEach(int count, const std::function<std::optional<Write>(int)>& next,
                              const std::function<void(int)>& answered) {
  for (int i = 0; i < count; ++i) {
    const std::optional<Write> w = next(i);
    // No exchange has failed here, so run_ is not told; the caller gets the same false as for an
    // unanswered write.
    if (!w) return false;
    // A ready-made command goes out as it stands, but check() still compares against w->value, so
    // the two must agree.
    if (!write(w->reg, w->value, w->command.isEmpty() ? comms::tx::WriteCommand(w->reg, w->value) : w->command))
      return false;
    // The parameter hides the member answered() inside this function; it is empty by default,
    // hence the test.
    if (answered) answered(i);
  }
  return true;
}

bool CheckedWrites::writeEach(const QList<Write>& writes) {
  return writeEach(int(writes.size()), [&writes](int i) { return std::optional<Write>(writes[i]); });
}

void CheckedWrites::saveAndCommit(const std::function<void(int)>& after) {
  int k = 0;
  const QString commands[kSaveAndCommitCommands] = {comms::tx::SaveCommand(), comms::tx::CommitCommand()};
  for (const QString& command : commands) {
    // A failure marks the run without ending the loop, and nothing is returned.
    if (!answered(s_.send(command))) run_.exchangeFailed();
    if (after) after(k++);
  }
}

bool CheckedWrites::answered(const QString& reply) {
  // The reply is stored before it is judged, so under Kept a bad reading also becomes the last
  // reply.
  if (replies_ == Replies::Kept) s_.knowledge().keepReply(reply);
  return reply != comms::kBadCommsReading;
}

bool CheckedWrites::check(const QList<int>& alsoRead) {
  // Planned registers come first, then any written outside the plan. With 43, 44 and 45 planned
  // and the writes stopped at 44, all three are listed, and 45 has no sent value.
  QList<int> regs = alsoRead;
  for (int reg : order_)
    if (!regs.contains(reg)) regs << reg;
  checks_.clear();
  bool answering = true;
  for (int reg : regs) {
    Check c{reg, sent_.contains(reg) ? std::optional<QString>(sent_[reg]) : std::nullopt, std::nullopt};
    // Once the transmitter stops answering, the rest would each wait out
    // the time limit for nothing; with its port gone none can go out.
    answering = answering && s_.transmitter().PortOpen();
    if (answering) {
      c.readBack = true;
      c.held = s_.readBack(reg);
      // The first silent register ends the reading back; those after it keep readBack false, which
      // message() words differently.
      answering = c.held.has_value();
    }
    // An empty result is stored too, so a register that gave no answer becomes unknown instead of
    // keeping an older value.
    s_.knowledge().setHolding(reg, c.held);
    s_.journal().readBack({reg, c.sent.value_or(QString()), c.held});
    if (LinearTable::holds(reg) && !c.kept())
      s_.model().setText(Model::Field::Table, TableCaption(c.held), LinearTable::indexOf(reg));
    checks_ << c;
  }
  // A register the group did not reach is no success either.
  bool trusted = true;
  // With nothing written and nothing planned the list is empty and the result is true.
  for (const Check& c : checks_) trusted = trusted && c.kept();
  if (!trusted) {
    run_.writeNotKept();
    s_.tell(message(), QStringLiteral("WRITE NOT KEPT!"));
  }
  return trusted;
}

QString CheckedWrites::message() const {
  QStringList lines, keptRegs;
  bool unknown = false;
  for (const Check& c : checks_) {
    const QString name = QStringLiteral("Register %1").arg(comms::tx::RegisterNumber(c.reg));
    // held is tested first; readBack then separates a register that was asked and stayed silent
    // from one that was never asked.
    const QString held = c.held       ? QStringLiteral("holds %1").arg(comms::tx::ReadableReply(*c.held))
                         : c.readBack ? QStringLiteral("did not answer when read back")
                                      : QStringLiteral("not read back (the VKR7K4 was not answering)");
    unknown = unknown || !c.held;
    if (c.kept())
      keptRegs << comms::tx::RegisterNumber(c.reg);
    else if (c.sent)
      lines << QStringLiteral("%1: sent %2, %3.").arg(name, *c.sent, held);
    else
      lines << QStringLiteral("%1: not sent (the writes stopped), %2.").arg(name, held);
  }
  QString text =
      QStringLiteral("The VKR7K4 does not hold everything that was written to it:\n\n") + lines.join(QLatin1Char('\n'));
  if (!keptRegs.isEmpty())
    text += QStringLiteral("\n%1 %2 what was sent.")
                .arg(keptRegs.size() == 1 ? QStringLiteral("Register ") + keptRegs[0]
                                          : QStringLiteral("Registers ") + keptRegs.join(QStringLiteral(", ")),
                     keptRegs.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"));
  // Kept table registers count as well, so the note on the linear bits can appear when only
  // another register failed.
  bool table = false;
  for (const Check& c : checks_) table = table || LinearTable::holds(c.reg);
  text += QStringLiteral("\n\n");
  if (table)
    text += QStringLiteral("The linear bits show what the VKR7K4 holds") +
            (unknown ? QStringLiteral(" (\"?\" where it did not answer).") : QStringLiteral(".")) + QLatin1Char(' ');
  if (unknown) text += QStringLiteral("Read the settings again with \"Get 7K4 Settings\" once it answers. ");
  text += nextStep_;
  return text;
}

}  // namespace core
