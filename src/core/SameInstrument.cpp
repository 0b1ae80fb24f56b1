/*
 * Holds operations back when a reopened port may lead to another instrument. Reopening the
 * transmitter's port moves the session's holdings into transmitterBefore; the next SameTransmitter
 * reads those registers again and either lets the run go on or leaves a text in transmitterDiffers
 * that refuses later runs. The meter is judged by the form of its next reply alone. This state
 * lives in the session's InstrumentChecks, and TransmitterReadAgain lifts a refusal.
 */
#include "core/SameInstrument.h"

#include <QStringList>

#include "core/Registers.h"
#include "link/RegisterTable.h"
#include "link/SerialPort.h"
#include "link/TransmitterCommands.h"

namespace core {

namespace {

// A meter reply's form: the line without a leading line feed (which the
// previous reply left), its label before the flow, and its length.
QString form(const QString& reply) {
  const QString line = reply.startsWith(QLatin1Char('\n')) ? reply.mid(1) : reply;
  constexpr int kLabel = 12;  // "FLOW RATE : ", before the sign
  // The digits count only through the length: "FLOW RATE : +1.234" gives "18|FLOW RATE : ", and so
  // does any other flow of the same width.
  return QStringLiteral("%1|%2").arg(line.size()).arg(line.left(kLabel));
}

QString differencesText(Station& s, const QStringList& lines) {
  return QStringLiteral("Since its port came back, the VKR7K4 on COM%1 does not hold what this session read "
                        "from it:\n\n%2\n\nIt may be another instrument. Nothing more is written to it until its "
                        "settings are read again with \"Get 7K4 Settings\".")
      .arg(s.transmitter().CommPort())
      .arg(lines.join(QLatin1Char('\n')));
}

const QString kTransmitterTitle = QStringLiteral("NOT THE SAME VKR7K4!");

}  // namespace

// A copy is taken only from holdings not in dispute: once transmitterDiffers is set, they may
// already contain values read from the other instrument.
void TransmitterPortReopened(Station& s) {
  InstrumentChecks& c = s.knowledge().checks();
  // After two returns in a row, the first's copy is the one to compare with.
  if (!c.transmitterBefore && c.transmitterDiffers.isEmpty() && s.knowledge().holdings().holdsAny())
    c.transmitterBefore = s.knowledge().holdings();
  // Must follow the copy above, which would otherwise be empty.
  s.knowledge().forgetHoldings();
}

void MeterPortReopened(Station& s) {
  InstrumentChecks& c = s.knowledge().checks();
  // Without an earlier reply there is no form to compare with, so the next reply is simply
  // accepted.
  if (!c.meterBefore.isEmpty()) c.meterPending = true;
}

bool SameTransmitter(Station& s, Station::Run& run) {
  InstrumentChecks& c = s.knowledge().checks();
  // A difference found earlier refuses the run without any exchange.
  if (!c.transmitterDiffers.isEmpty()) {
    s.tell(c.transmitterDiffers, kTransmitterTitle);
    run.setOutcome(journal::Outcome::NotTheSame);
    return false;
  }
  if (!c.transmitterBefore) return true;
  QStringList differences;
  for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters()) {
    const std::optional<QString> before = c.transmitterBefore->value(r.number);
    if (!before) continue;
    // readRegister also stores the answer, so the comparison fills the emptied holdings again.
    const std::optional<QString> now = s.readRegister(r.number);
    if (!now) {
      // Compared at the next operation, once it answers.
      run.exchangeFailed();
      // transmitterBefore stays set, so the next operation compares again from the first register.
      return false;
    }
    if (!SameValue(r.number, *before, *now))
      differences << QStringLiteral("Register %1 (%2): %3 before, %4 now.")
                         .arg(comms::tx::RegisterNumber(r.number), QLatin1String(r.meaning),
                              comms::tx::ReadableReply(*before), comms::tx::ReadableReply(*now));
  }
  // Every held register has answered, so the copy is used up; from here transmitterDiffers alone
  // carries the verdict.
  c.transmitterBefore.reset();
  if (differences.isEmpty()) return true;
  c.transmitterDiffers = differencesText(s, differences);
  s.tell(c.transmitterDiffers, kTransmitterTitle);
  run.setOutcome(journal::Outcome::NotTheSame);
  return false;
}

// On a mismatch neither meterPending nor meterBefore changes, so later replies are still compared
// with the old form.
bool MeterAnswersAsBefore(Station& s, const QString& reply) {
  InstrumentChecks& c = s.knowledge().checks();
  if (c.meterPending && form(reply) != form(c.meterBefore)) {
    s.tell(QStringLiteral("Since its port came back, the VKR9M2 on COM%1 answers in another form:\n\n\"%2\"\n\n"
                          "where it answered \"%3\" before. It may be another instrument, or one set otherwise. "
                          "The readings stopped; nothing was written to the transmitter. Check the meter on COM%1 "
                          "and its RS232 settings (COMM Settings tab), then match the point again.")
               .arg(s.meter().CommPort())
               .arg(comms::tx::ReadableReply(reply), comms::tx::ReadableReply(c.meterBefore)),
           QStringLiteral("NOT THE SAME VKR9M2!"));
    return false;
  }
  c.meterPending = false;
  c.meterBefore = reply;
  return true;
}

// Both must go: a copy left behind would have the next operation compare the new settings with the
// former ones.
void TransmitterReadAgain(Station& s) {
  InstrumentChecks& c = s.knowledge().checks();
  c.transmitterBefore.reset();
  c.transmitterDiffers.clear();
}

}  // namespace core
