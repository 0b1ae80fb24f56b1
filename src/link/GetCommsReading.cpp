#include "link/GetCommsReading.h"

#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <utility>

#include "link/CommsClock.h"
#include "link/SerialPort.h"

namespace comms {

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

// Bytes neither instrument sends: controls other than CR and LF, DEL and
// everything above it.
bool holdsJunk(const QString& line) {
  for (QChar c : line)
    if ((c.unicode() < 0x20 && c != u'\r' && c != u'\n') || c.unicode() >= 0x7f) return true;
  return false;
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

// The lines of one exchange whose command has gone out (when there was
// one); line 1's limit counts from firstStartNs when it is given, else
// from now. doneNs: when the last line's CR was taken.
QString collect(CommsContext& ctx, ISerialPort& port, qint16 lineCount, qint16 wantedLine, TransactionMarks& marks, std::optional<qint64> firstStartNs, qint64* doneNs) {
  const auto isClosing = [&] { return ctx.closing && ctx.closing(); };
  const auto processEvents = [&] {
    if (ctx.processEvents)
      ctx.processEvents();
    else
      QCoreApplication::processEvents();
  };

  QString result;
  for (int k = 1; k <= lineCount; ++k) {
    const qint64 startNs = k == 1 && firstStartNs ? *firstStartNs : ctx.clock->nowNs();
    const qint64 deadlineNs = startNs + kLineLimitNs;
    QString line;
    bool complete = false;
    qint64 inTime = -1;  // once time ran out: characters that had come before
    for (;;) {
      const std::optional<QString> got = port.Input();  // a failed read appends nothing
      if (got) line += *got;
      // A whole line goes back at once, the next command out without a pass
      // of the event loop before it.
      if (!line.isEmpty() && line.back() == kCR) {
        complete = true;
        break;
      }
      processEvents();
      if (isClosing()) return kBadCommsReading;
      const qint64 now = ctx.clock->nowNs();
      if (now - startNs > kLineLimitNs) {
        // What had been received when the time ran out is still taken, one
        // character a poll, and a CR among it counts; nothing that comes
        // later does.
        if (inTime < 0) inTime = port.charactersWaiting();
        if (inTime-- <= 0) break;
        continue;
      }
      // Sleep only when nothing is waiting; a character that is already in
      // the buffer is taken by the next poll without delay.
      if (port.charactersWaiting() <= 0) ctx.clock->waitForInput(port, deadlineNs + 1);
    }
    if (!complete) {
      marks.end(true);  // before the message, which waits for the operator
      if (ctx.junkArrived && holdsJunk(line)) ctx.junkArrived(port);
      if (ctx.showNotResponding) ctx.showNotResponding(notRespondingText(port, ctx.transmitterPort));
      return kBadCommsReading;
    }
    marks.linesDone = k;
    if (doneNs) *doneNs = ctx.clock->nowNs();
    if (k == wantedLine) {
      line.chop(1);
      result = line;
    }
  }
  return result;
}

void writeCommand(ISerialPort& port, const QString& command) {
  // A failed write is ignored: the wait then ends in a time-out. An empty
  // command only collects lines.
  if (!command.isEmpty()) port.setOutput(command);
}

bool closingNow(CommsContext& ctx) { return ctx.closing && ctx.closing(); }

}  // namespace

QString GetCommsReading(CommsContext& ctx, ISerialPort& port, const QString& command, qint16 lineCount,
                        qint16 wantedLine) {
  if (closingNow(ctx)) return kBadCommsReading;
  TransactionMarks marks(port, lineCount);
  writeCommand(port, command);
  return collect(ctx, port, lineCount, wantedLine, marks, std::nullopt, nullptr);
}

void exchangeTogether(CommsContext& ctx, PairedExchange& first, PairedExchange& second) {
  first.result = second.result = kBadCommsReading;
  first.doneNs = second.doneNs = -1;
  if (closingNow(ctx)) return;
  // Both transactions begin, and both commands go out, before either waits.
  TransactionMarks firstMarks(*first.port, first.lineCount);
  TransactionMarks secondMarks(*second.port, second.lineCount);
  first.sentNs = ctx.clock->nowNs();
  writeCommand(*first.port, first.command);
  second.sentNs = ctx.clock->nowNs();
  writeCommand(*second.port, second.command);

  first.result = collect(ctx, *first.port, first.lineCount, first.wantedLine, firstMarks,
                         first.sentNs, &first.doneNs);
  if (first.result == kBadCommsReading) {
    // The first one's silence is what the operator is told, as if the
    // second had not been asked; its reply is still taken off the line so
    // that it cannot lead the next exchange on that port.
    if (closingNow(ctx)) return;
    auto tell = std::exchange(ctx.showNotResponding, nullptr);
    collect(ctx, *second.port, second.lineCount, second.wantedLine, secondMarks, second.sentNs,
            &second.doneNs);
    ctx.showNotResponding = std::move(tell);
    second.result = kBadCommsReading;
    second.doneNs = -1;
    return;
  }
  second.result = collect(ctx, *second.port, second.lineCount, second.wantedLine, secondMarks,
                          second.sentNs, &second.doneNs);
}

}  // namespace comms
