#pragma once
// Scripted far ends for window-level tests: a transmitter with a register
// store and a reference meter, both answering on a ScriptedPort.

#include <QMap>
#include <functional>
#include <optional>

#include "support/ScriptedPort.h"

class ScriptedTransmitter {
 public:
  explicit ScriptedTransmitter(ScriptedPort& port);

  // Register values as the transmitter sends them back for "!VE nn".
  QMap<int, QString> registers;
  // Reply line of "!M" (characters 15..20 hold the X bits).
  QString measureLine = QStringLiteral("M            0     0");
  // Answer to each written register ("!SE").
  QString writeReply = QStringLiteral("OK");
  // Commands (0-based count of commands received) that get no answer at all.
  std::set<int> silentAt;
  bool silent = false;
  // Time before the echo starts, per character thereafter.
  double replyDelayMs = 1;
  double perCharMs = 0;
  // Optional override: return the reply line for a command, or nullopt to
  // use the default behaviour.
  std::function<std::optional<QString>(const QString& command)> replyFor;

  // Every command received, without its CR.
  QStringList commands;
  // Sets X bits for "!M" replies: right-aligned in characters 15..20.
  void setXBits(int x);
  // A plausible start configuration (gain 1, Pa, DP 0..2500, 1 decimal,
  // display 0..1500.0 ltr/min, register 32 of "K4 2500 Pa", default table).
  void loadDefaults();

 private:
  void onWrite(ScriptedPort& port, const QString& text);
  QString pending_;
  ScriptedPort& port_;
};

class ScriptedMeter {
 public:
  explicit ScriptedMeter(ScriptedPort& port);
  // The flow shown in characters 14..21 of the reply ("%8.3f"); or a whole
  // line given verbatim.
  void setFlow(double flow);
  QString line;      // without CR / LF
  bool crlf = true;  // end the reply with CR LF, as the meter does
  bool silent = false;
  std::set<int> silentAt;  // 0-based requests that get no answer
  double replyDelayMs = 1;
  // Called before each reply, with the request number (0-based): lets a
  // test vary the flow per reading.
  std::function<void(int request)> beforeReply;
  int requests = 0;

 private:
  ScriptedPort& port_;
};
