#pragma once
// What a recorded session's traffic asks of each instrument when it is
// played back: each request the host sent, in order, and the reply bytes
// that came back after it, at their delays from the request. A request with
// no reply is a silence to keep.
//
// The delays are as the host took the bytes, which is within a fraction of
// a millisecond of their arrival while it waits for them; bytes that came
// while it did not wait (a late reply, the meter's trailing LF) count as
// the reply to the next request, which is when the host first saw them.

#include <QByteArray>
#include <QString>
#include <vector>

#include "link/TrafficLog.h"
#include "sim/core/Instrument.h"

namespace sim {

struct ReplayChunk {
  qint64 offsetNs = 0;  // from the request's first byte going out
  QByteArray bytes;
};

struct ReplayStep {
  qint64 seq = 0;      // the log entry of the request (0: bytes before any request)
  QByteArray request;  // empty only for bytes received before any request
  std::vector<ReplayChunk> reply;
};

struct ReplayScript {
  std::vector<ReplayStep> transmitter;
  std::vector<ReplayStep> meter;
  std::vector<ReplayStep>& steps(Instr i) { return i == Instr::Transmitter ? transmitter : meter; }
  const std::vector<ReplayStep>& steps(Instr i) const { return i == Instr::Transmitter ? transmitter : meter; }
};

ReplayScript buildReplayScript(const std::vector<comms::traffic::Entry>& entries);

// How a received byte compares with the script.
class ReplayCursor {
 public:
  ReplayCursor(Instr instr, const std::vector<ReplayStep>* steps);

  enum class Result { Matched, RequestComplete, Departs };
  Result take(char byte);
  // The step whose request just completed (after RequestComplete).
  const ReplayStep& completed() const { return (*steps_)[done_ - 1]; }
  // Steps fully matched so far, and how many requests there are.
  std::size_t done() const { return done_; }
  std::size_t requests() const;
  bool atEnd() const { return done_ >= steps_->size(); }
  // After Departs: where, in words.
  const QString& departure() const { return departure_; }

 private:
  comms::traffic::Line line() const;
  Instr instr_;
  const std::vector<ReplayStep>* steps_;
  std::size_t done_ = 0;
  qint64 pos_ = 0;  // bytes of the next request matched
  QString departure_;
};

}  // namespace sim
