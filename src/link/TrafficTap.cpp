#include "link/TrafficTap.h"

namespace comms {

TrafficTap::TrafficTap(ISerialPort& inner, traffic::TrafficLog& log, traffic::Line line, QObject* parent)
    : ForwardingPort(inner, parent), log_(log), line_(line) {}

bool TrafficTap::setOutput(const QString& text) {
  const bool ok = inner_.setOutput(text);
  // What was not queued never went out.
  if (ok) {
    const QByteArray bytes = text.toLatin1();
    log_.data(line_, traffic::Kind::Out, bytes.constData(), bytes.size());
  }
  return ok;
}

std::optional<QString> TrafficTap::Input() {
  std::optional<QString> got = inner_.Input();
  if (got && !got->isEmpty()) {
    // One character a read is the usual case: no conversion buffer for it.
    if (got->size() == 1) {
      const char c = char(got->at(0).toLatin1());
      log_.data(line_, traffic::Kind::In, &c, 1);
    } else {
      const QByteArray bytes = got->toLatin1();
      log_.data(line_, traffic::Kind::In, bytes.constData(), bytes.size());
    }
  }
  return got;
}

void TrafficTap::transactionBegins(qint16 lineCount) {
  log_.mark(line_, traffic::Kind::Begin, lineCount);
  inner_.transactionBegins(lineCount);
}

void TrafficTap::transactionEnds(int linesDone, bool timedOut) {
  log_.mark(line_, timedOut ? traffic::Kind::TimeOut : traffic::Kind::End, linesDone);
  inner_.transactionEnds(linesDone, timedOut);
}

qint64 TrafficTap::discardWaiting() {
  // Taken through this port's Input, so what goes is logged between the marks.
  log_.mark(line_, traffic::Kind::Discard, 0);
  const qint64 n = ISerialPort::discardWaiting();
  log_.mark(line_, traffic::Kind::End, 0);
  return n;
}

}  // namespace comms
