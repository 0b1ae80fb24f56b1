/*
 * Runs the exchanges with both instruments for one operation at a time and reports them to
 * operator and journal. A Run claims the station, clears junk left on the lines and, when
 * destroyed, reports its outcome with the last message shown. Failed exchanges leave their reason
 * in failure_, which the operation takes over through Run::exchangeFailed. Closing and ABORT are
 * flags that the waits look at.
 */
#include "core/Station.h"

#include "common/AppInfo.h"
#include "core/Registers.h"
#include "link/CommsClock.h"
#include "link/SerialPort.h"
#include "link/TransmitterCommands.h"

namespace core {

// The callbacks given to comms_ capture this station, so it has to stay where it was built; the
// header forbids copying it.
Station::Station(const Ports& ports, IOperator& op, IInputs& inputs) : ports_(ports), operator_(op), inputs_(inputs) {
  tables_.fill();
  comms_.transmitterPort = ports_.transmitter;
  comms_.clock = ports_.clock;
  comms_.showNotResponding = [this](const QString& text) {
    // quiet_ mutes only this message; the failure itself is still noted by exchange().
    if (!quiet_) tell(text);
  };
  comms_.closing = [this] { return closing_; };
  comms_.junkArrived = [this](comms::ISerialPort& port) { markJunk(port); };
}

Station::~Station() = default;

// Null puts the built-in null journal back, so journal_ can be used without a check.
void Station::setJournal(journal::IJournal* journal) { journal_ = journal ? journal : &nullJournal_; }

void Station::tell(const QString& prompt, const QString& title, const QString& detail) {
  if (closing_) return;
  lastMessage_ = prompt;
  model_.settle();
  operator_.show({prompt, title.isEmpty() ? common::kApplicationTitle : title, Buttons::Ok, detail});
}

bool Station::ask(const QString& prompt, const QString& title) {
  // Closing counts as Cancel, so a caller waiting for consent does not go on to write.
  if (closing_) return false;
  lastMessage_ = prompt;
  model_.settle();
  return operator_.show({prompt, title.isEmpty() ? common::kApplicationTitle : title, Buttons::OkCancel, QString()});
}

QString Station::exchange(comms::ISerialPort& port, const QString& command, qint16 lineCount, qint16 wantedLine) {
  const QString reply = comms::GetCommsReading(comms_, port, command, lineCount, wantedLine);
  // A success does not clear failure_; it means something only right after an exchange failed.
  if (reply == comms::kBadCommsReading) noteFailure(port);
  return reply;
}

void Station::noteFailure(comms::ISerialPort& port) {
  // Named by port number, as the not-responding message names it.
  const bool transmitter = port.CommPort() == ports_.transmitter->CommPort();
  // Closing is looked at first: an exchange cut short by it says nothing about whether the
  // instrument was silent.
  failure_ = closing_      ? journal::Outcome::Aborted
             : transmitter ? journal::Outcome::SilentTransmitter
                           : journal::Outcome::SilentMeter;
}

void Station::replyWasJunk(comms::ISerialPort& port) {
  failure_ = journal::Outcome::BadReply;
  markJunk(port);
}

// Any port other than the transmitter's counts as the meter's.
void Station::markJunk(comms::ISerialPort& port) {
  (&port == ports_.transmitter ? junkOnTransmitter_ : junkOnMeter_) = true;
}

QString Station::junkDiscardedText() {
  return QStringLiteral("What else waits on that line is thrown away before the next operation.");
}

// Each flag is cleared as it is read, so a line is emptied once for each time it was marked.
void Station::discardJunk() {
  if (std::exchange(junkOnTransmitter_, false)) ports_.transmitter->discardWaiting();
  if (std::exchange(junkOnMeter_, false)) ports_.meter->discardWaiting();
}

void Station::exchangeTogether(comms::PairedExchange& first, comms::PairedExchange& second) {
  comms::exchangeTogether(comms_, first, second);
  // When both fail, the first one's reason is kept.
  if (first.result == comms::kBadCommsReading)
    noteFailure(*first.port);
  else if (second.result == comms::kBadCommsReading)
    noteFailure(*second.port);
}

// ABORT is only looked at here, not used up, so the caller can still find it with takeAbort().
void Station::pause(qint64 untilNs) {
  if (!ports_.clock) return;
  while (!closing_ && !abortRequested_ && ports_.clock->nowNs() < untilNs) {
    // The wait ends early when characters wait on the port it watches:
    // watch one that has none, or stop waiting.
    comms::ISerialPort* quiet = ports_.meter->charactersWaiting() <= 0         ? ports_.meter
                                : ports_.transmitter->charactersWaiting() <= 0 ? ports_.transmitter
                                                                               : nullptr;
    // With characters on both lines no quiet port is left to wait on, so the pause ends before its
    // time.
    if (!quiet) return;
    // This may return early; the loop checks the flags and the time again.
    ports_.clock->waitForInput(*quiet, untilNs);
  }
}

qint64 Station::nowNs() const { return ports_.clock ? ports_.clock->nowNs() : 0; }

// Touches neither the holdings nor the journal, unlike readRegister; recording the value is left
// to the caller.
std::optional<QString> Station::readBack(int reg) {
  // Two lines of a late reply (echo and answer), and some to spare.
  constexpr int kMostStaleLines = 4;
  const QString command = comms::tx::ReadCommand(reg);
  // The echo is matched without the command's last character.
  const QString echo = command.chopped(1);
  quiet_ = true;
  QString line = exchange(*ports_.transmitter, command, 1, 1);
  // The echo is taken where it ends the line: junk or a line feed before it
  // belongs to the line's start, not to another command.
  for (int stale = 0; line != comms::kBadCommsReading && !line.endsWith(echo); ++stale)
    line = stale < kMostStaleLines ? exchange(*ports_.transmitter, QString(), 1, 1) : comms::kBadCommsReading;
  // The value is the line right after the echo, so it is asked for only once the echo was found.
  const QString value = line == comms::kBadCommsReading ? line : exchange(*ports_.transmitter, QString(), 1, 1);
  quiet_ = false;
  if (value == comms::kBadCommsReading) return std::nullopt;
  return value;
}

std::optional<QString> Station::readRegister(int reg, const std::function<QString(const QString&)>& shown) {
  // A failure is kept as the last reply too, but returns before the holding is set, so an earlier
  // holding stays.
  const QString line = knowledge_.keepReply(exchange(*ports_.transmitter, comms::tx::ReadCommand(reg), 2, 2));
  if (line == comms::kBadCommsReading) return std::nullopt;
  knowledge_.setHolding(reg, line);
  journal_->registerRead({reg, line, shown ? shown(line) : QString()});
  return line;
}

QString Station::send(const QString& text, qint16 lineCount, qint16 wantedLine) {
  return send(text, 0, QString(), lineCount, wantedLine);
}

// The holdings are not changed here: after a write, the caller has to mark the register unknown or
// read it back.
QString Station::send(const QString& text, int reg, const QString& value, qint16 lineCount, qint16 wantedLine) {
  const QString reply = exchange(*ports_.transmitter, text, lineCount, wantedLine);
  const bool answered = reply != comms::kBadCommsReading;
  QString sent = text;
  // The journal gets the command without its carriage return; the port was sent the full text.
  if (sent.endsWith(QLatin1Char('\r'))) sent.chop(1);
  journal_->commandSent({sent, answered, answered ? reply : QString(), reg, value});
  return reply;
}

void Station::close() {
  // Set before the interrupt, so that a wait it wakes already finds the station closing.
  closing_ = true;
  if (ports_.clock) ports_.clock->interrupt();
}

Station::Run::Run(Station& station, journal::Operation operation)
    : s_(station), ok_(!station.running_ && !station.closing_) {
  // A refused run is journalled as well, with its start and end together.
  s_.journal_->operationStarted(operation);
  if (!ok_) {
    s_.journal_->operationEnded(journal::Outcome::Refused, QString());
    return;
  }
  s_.running_ = true;
  s_.lastMessage_.clear();
  // Done before the operation can send anything, so old characters are not taken for its first
  // answer.
  s_.discardJunk();
}

Station::Run::~Run() {
  // A refused run must not clear running_, which may belong to the run that made it refuse.
  if (!ok_) return;
  s_.running_ = false;
  s_.model_.settle();
  s_.journal_->operationEnded(outcome_, s_.lastMessage_);
}

// Call it before another exchange can fail and overwrite failure_. It replaces an outcome set
// earlier, while later failures change nothing.
void Station::Run::exchangeFailed() {
  if (failed_) return;
  failed_ = true;
  outcome_ = s_.failure_;
}

void Station::Run::writeNotKept() {
  if (!failed_) outcome_ = journal::Outcome::WriteNotKept;
}

}  // namespace core
