/*
 * Translates instrument names both ways and joins a reply's lines into bytes, so that feed() can
 * drive a model with neither faults nor timing in between.
 */
#include "sim/core/Instrument.h"

namespace sim {

QString instrName(Instr instr) { return instr == Instr::Transmitter ? QStringLiteral("7k4") : QStringLiteral("9m2"); }

// Case and outer blanks do not count, and "tx" is taken too: " TX " gives Transmitter.
std::optional<Instr> instrFromName(const QString& name) {
  const QString n = name.trimmed().toLower();
  if (n == u"7k4" || n == u"transmitter" || n == u"tx") return Instr::Transmitter;
  if (n == u"9m2" || n == u"meter") return Instr::Meter;
  return std::nullopt;
}

QByteArray InstrumentModel::feed(QByteArrayView bytes) {
  QByteArray out;
  for (const Reply& r : receive(bytes)) out += encodeReply(r, lineEnding());
  return out;
}

QByteArray encodeReply(const Reply& reply, const QByteArray& lineEnding) {
  QByteArray out;
  for (const QByteArray& line : reply.lines) out += line + lineEnding;
  return out;
}

}  // namespace sim
