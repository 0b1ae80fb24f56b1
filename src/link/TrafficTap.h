#pragma once
// A serial port seen through the traffic log: passes everything to the real
// port and logs what goes out, what comes in and the transactions' marks.
// The exchanges do not change: the same calls reach the same port in the
// same order.

#include "link/ForwardingPort.h"
#include "link/TrafficLog.h"

namespace comms {

class TrafficTap final : public ForwardingPort {
  Q_OBJECT
 public:
  TrafficTap(ISerialPort& inner, traffic::TrafficLog& log, traffic::Line line, QObject* parent = nullptr);

  traffic::Line line() const { return line_; }

  bool setOutput(const QString& text) override;
  std::optional<QString> Input() override;
  void transactionBegins(qint16 lineCount) override;
  void transactionEnds(int linesDone, bool timedOut) override;
  qint64 discardWaiting() override;

 private:
  traffic::TrafficLog& log_;
  traffic::Line line_;
};

}  // namespace comms
