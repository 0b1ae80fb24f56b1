#include "link/GetCommsReading.h"

#include <QCoreApplication>

#include "link/CommsClock.h"
#include "link/SerialPort.h"

namespace {

constexpr qint64 kLineLimitNs = 2'000'000'000;  // each line has its own 2 s
const QChar kCR(13);

QString notRespondingText(ISerialPort& port, ISerialPort* transmitter) {
  // Named by port number, not by object: two ports on the same number are
  // reported as the transmitter.
  const bool isTransmitter = transmitter && port.CommPort() == transmitter->CommPort();
  return isTransmitter ? QStringLiteral("Your VKR7K4 is not responding, Please check cabling and Port configurations!")
                       : QStringLiteral("Your VKR9M2 is not responding, Please check cabling and Port configurations!");
}

// Tells the port where the transaction begins and ends, on every return.
struct TransactionMarks {
  TransactionMarks(ISerialPort& p, qint16 lineCount) : port(p) { port.transactionBegins(lineCount); }
  ~TransactionMarks() { end(false); }
  void end(bool timedOut) {
    if (!ended) port.transactionEnds(linesDone, timedOut);
    ended = true;
  }
  ISerialPort& port;
  int linesDone = 0;
  bool ended = false;
};

}  // namespace

QString GetCommsReading(CommsContext& ctx, ISerialPort& port, const QString& command, qint16 lineCount,
                        qint16 wantedLine) {
  const auto isClosing = [&] { return ctx.closing && ctx.closing(); };
  const auto processEvents = [&] {
    if (ctx.processEvents)
      ctx.processEvents();
    else
      QCoreApplication::processEvents();
  };

  QString result;
  if (isClosing()) return kBadCommsReading;

  TransactionMarks marks(port, lineCount);
  // A failed write is ignored: the wait below then ends in a time-out. An
  // empty command only collects lines.
  if (!command.isEmpty()) port.setOutput(command);

  for (int k = 1; k <= lineCount; ++k) {
    const qint64 startNs = ctx.clock->nowNs();
    const qint64 deadlineNs = startNs + kLineLimitNs;
    QString line;
    bool complete = false;
    qint64 inTime = -1;  // once time ran out: characters that had come before
    for (;;) {
      const std::optional<QString> got = port.Input();  // a failed read appends nothing
      if (got) line += *got;
      processEvents();
      if (isClosing()) return kBadCommsReading;
      if (!line.isEmpty() && line.back() == kCR) {
        complete = true;
        break;
      }
      const qint64 now = ctx.clock->nowNs();
      if (now - startNs > kLineLimitNs) {
        // What had been received when the time ran out is still taken, one
        // character a poll, and a CR among it counts; nothing that comes
        // later does.
        if (inTime < 0) {
          port.releaseHeldInput();
          inTime = port.charactersWaiting();
        }
        if (inTime-- <= 0) break;
        continue;
      }
      // Sleep only when nothing is waiting; a character that is already in
      // the buffer is taken by the next poll without delay.
      if (port.charactersWaiting() <= 0) ctx.clock->waitForInput(port, deadlineNs + 1);
    }
    if (!complete) {
      marks.end(true);  // before the message, which waits for the operator
      if (ctx.showNotResponding) ctx.showNotResponding(notRespondingText(port, ctx.transmitterPort));
      return kBadCommsReading;
    }
    marks.linesDone = k;
    if (k == wantedLine) {
      line.chop(1);
      result = line;
    }
  }
  return result;
}
