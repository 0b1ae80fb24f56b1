#pragma once
// What both simulated instruments have in common: they take the bytes that
// arrive on their line and answer with whole replies, one reply per request.
// A reply is kept as its lines (without endings) so that the fault layer can
// bend the framing of each line on its way out.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace sim {

enum class Instr { Transmitter, Meter };

// "7k4" / "9m2": the short names of the control protocol and the log.
QString instrName(Instr instr);
// Accepts "7k4", "9m2" and the long names "transmitter", "meter".
std::optional<Instr> instrFromName(const QString& name);

struct Reply {
  QList<QByteArray> lines;  // without line endings
};

class InstrumentModel {
 public:
  virtual ~InstrumentModel() = default;

  // Consumes received bytes; returns the replies that they complete, in order.
  virtual QList<Reply> receive(QByteArrayView bytes) = 0;

  // How this instrument ends each line: "\r" for the transmitter, "\r\n" for
  // the meter.
  virtual QByteArray lineEnding() const = 0;

  // The undisturbed wire form of what receive() answers.
  QByteArray feed(QByteArrayView bytes);
};

// The undisturbed wire form of one reply.
QByteArray encodeReply(const Reply& reply, const QByteArray& lineEnding);

}  // namespace sim
