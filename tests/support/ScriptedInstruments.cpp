/*
 * Plays the far end of a transmitter line and a meter line. Each constructor installs itself as
 * its port's onWrite; what is written there is split into commands or requests, and the answer
 * returns through deliver() to arrive on the fake clock. The public fields are read while a
 * command is handled, so a test can change them between exchanges.
 */
#include "support/ScriptedInstruments.h"

namespace {
const QString kCR = QStringLiteral("\r");
}

ScriptedTransmitter::ScriptedTransmitter(ScriptedPort& port) : port_(port) {
  port.onWrite = [this](ScriptedPort& p, const QString& text) { onWrite(p, text); };
}

void ScriptedTransmitter::setXBits(int x) {
  // The label is 14 characters and the number is padded to 6, so 250 ends in character 20.
  measureLine = QStringLiteral("M READING    :") + QStringLiteral("%1").arg(x, 6);
}

void ScriptedTransmitter::loadDefaults() {
  registers = {
      {30, "10000"}, {3, "0"}, {40, "0"},    {4, "0"},   {5, "2500"},
      {6, "1"},      {7, "0"}, {8, "15000"}, {10, "14"}, {32, "2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0"}};
  for (int k = 0; k < 5; ++k)
    for (int base : {43, 48, 53, 58}) registers[base + k] = QString::number(5000 * (k + 1));
}

void ScriptedTransmitter::onWrite(ScriptedPort& port, const QString& text) {
  pending_ += text;
  int cr;
  // Text without a CR waits in pending_: "!VE 0" and then "5\r" make one command.
  while ((cr = pending_.indexOf(QLatin1Char('\r'))) >= 0) {
    const QString command = pending_.left(cr);
    pending_.remove(0, cr + 1);
    const int index = int(commands.size());
    commands << command;
    // The command is already listed, so a silent one still takes up an index.
    if (silent || silentAt.count(index)) continue;

    std::optional<QString> reply;
    if (replyFor) reply = replyFor(command);
    if (!reply) {
      if (command == QLatin1String("!Z")) {
        // The echo is the whole answer here; no reply line follows.
        port.deliver(command + kCR, replyDelayMs, perCharMs);
        continue;
      }
      if (command.startsWith(QLatin1String("!VE "))) {
        const int reg = command.mid(4).trimmed().toInt();
        reply = registers.value(reg, QStringLiteral("0"));
      } else if (command.startsWith(QLatin1String("!SE "))) {
        // "!SE 05 2500" leaves "05 2500": two digits of register, then the trimmed value.
        const QString rest = command.mid(4);
        const int reg = rest.left(2).toInt();
        registers[reg] = rest.mid(2).trimmed();
        reply = writeReply;
      } else if (command == QLatin1String("!M")) {
        reply = measureLine;
      } else {
        reply = QStringLiteral("OK");
      }
    }
    port.deliver(command + kCR + *reply + kCR, replyDelayMs, perCharMs);
  }
}

ScriptedMeter::ScriptedMeter(ScriptedPort& port) : port_(port) {
  setFlow(0);
  port.onWrite = [this](ScriptedPort& p, const QString& text) {
    for (QChar c : text) {
      if (c != QLatin1Char('T')) continue;
      const int index = requests++;
      // Runs before silence is checked and line is read, so the hook can still change this very
      // reply.
      if (beforeReply) beforeReply(index);
      if (silent || silentAt.count(index)) continue;
      p.deliver(line + (crlf ? QStringLiteral("\r\n") : QStringLiteral("\r")), replyDelayMs);
    }
  };
}

void ScriptedMeter::setFlow(double flow) { line = QStringLiteral("FLOW RATE  : ") + QString::asprintf("%8.3f", flow); }
