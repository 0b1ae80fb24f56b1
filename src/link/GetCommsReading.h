#pragma once
// The request/reply transaction that every exchange with either instrument
// goes through.

#include <QString>
#include <functional>

namespace comms {

class ISerialPort;
class ICommsClock;

inline const QString kBadCommsReading = QStringLiteral("BAD COMMS READING");

struct CommsContext {
  ISerialPort* transmitterPort = nullptr;  // names the silent instrument
  ICommsClock* clock = nullptr;
  // Shows the not-responding message (modal, OK only, application title).
  std::function<void(const QString& text)> showNotResponding;
  // True once the window is closing: a wait ends at once, without a message.
  std::function<bool()> closing;
  // Processes pending window events; defaults to QCoreApplication's.
  std::function<void()> processEvents;
  // Told of a line that did not complete in time and held bytes neither
  // instrument sends (an instrument that babbles): what else waits there
  // is junk too.
  std::function<void(ISerialPort& port)> junkArrived = nullptr;
};

// Writes `command` to `port` unchanged, collects `lineCount` lines each ended
// by CR with its own 2 s limit, and returns line `wantedLine` without its CR;
// "" when wantedLine is not within 1..lineCount (and at once when lineCount
// < 1); "BAD COMMS READING" after the not-responding message when any line
// did not complete in time. An empty command writes nothing: the call only
// collects lines (the rest of a reply whose first line was taken).
QString GetCommsReading(CommsContext& ctx, ISerialPort& port, const QString& command, qint16 lineCount,
                        qint16 wantedLine);

// One side of two exchanges run together (see exchangeTogether).
struct PairedExchange {
  ISerialPort* port = nullptr;
  QString command;
  qint16 lineCount = 1;
  qint16 wantedLine = 1;
  QString result;       // as GetCommsReading returns it
  qint64 sentNs = -1;   // on ctx.clock: when the command was written
  qint64 doneNs = -1;   // when its last line's CR was taken; -1: it failed
};

// Two exchanges on two ports at once: both commands are written one right
// after the other, then each port's lines are collected as GetCommsReading
// collects them, each line 1's 2 s counted from its own command. When the
// first fails, its not-responding message is the one shown, the second's
// lines are still taken off its port without a message, and both results
// are "BAD COMMS READING"; otherwise the second is judged on its own.
void exchangeTogether(CommsContext& ctx, PairedExchange& first, PairedExchange& second);

}  // namespace comms
