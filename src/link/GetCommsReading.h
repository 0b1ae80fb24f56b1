#pragma once
// The request/reply transaction that every exchange with either instrument
// goes through.

#include <QString>
#include <functional>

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
};

// Writes `command` to `port` unchanged, collects `lineCount` lines each ended
// by CR with its own 2 s limit, and returns line `wantedLine` without its CR;
// "" when wantedLine is not within 1..lineCount (and at once when lineCount
// < 1); "BAD COMMS READING" after the not-responding message when any line
// did not complete in time. An empty command writes nothing: the call only
// collects lines (the rest of a reply whose first line was taken).
QString GetCommsReading(CommsContext& ctx, ISerialPort& port, const QString& command, qint16 lineCount,
                        qint16 wantedLine);
