#pragma once
// What this session knows of its instruments, apart from the exchanges that
// tell it (core/Station.h): what the transmitter holds, the points matched
// and found kept, what an instrument whose port came back is compared with,
// the last reply an operation kept, and how many verification series ran.

#include <QString>
#include <optional>

#include "core/Journal.h"
#include "core/Plausibility.h"

namespace core {

// What the session holds of each instrument while a port that came back is
// not yet known to lead to the same one (core/SameInstrument.h).
struct InstrumentChecks {
  // What the session held of the transmitter when its port came back, to
  // compare with before the next operation; none: nothing to compare.
  std::optional<journal::TransmitterSnapshot> transmitterBefore;
  // Why nothing may be written until the settings are read again; empty
  // when the transmitter is the one read.
  QString transmitterDiffers;
  // The meter's last reply before its port came back, and whether the next
  // one has to show the same form.
  QString meterBefore;
  bool meterPending = false;
};

class SessionKnowledge {
 public:
  // What the transmitter holds: each register as this session's latest
  // read or read-back found it. A register written since, and not read
  // back, is unknown again (an empty optional).
  //
  // A write not yet read back counts in two ways, each for its use. Here it
  // is unknown: these holdings are what a write is checked against, what is
  // copied before a write to be restored, and what a port that came back is
  // compared with, and only the transmitter's own answer may stand there (an
  // answered write is not always kept: its read-back can differ). The record
  // tells what the session did, so there an answered write stands for the
  // value sent, marked unconfirmed (record/report/Holdings.h); an unanswered
  // one is unknown in both.
  const journal::TransmitterSnapshot& holdings() const { return holdings_; }
  void setHolding(int reg, const std::optional<QString>& value) { holdings_.set(reg, value); }
  // Nothing of the transmitter is known any more (its port came back:
  // core/SameInstrument.h compares before it is known again).
  void forgetHoldings() { holdings_ = {}; }

  // The points this session matched and found kept (core/Plausibility.h).
  MatchedPoints& matched() { return matched_; }
  InstrumentChecks& checks() { return checks_; }

  // The latest reply an operation kept: the value line of a read, the answer
  // to a write or to a reading's request, "BAD COMMS READING" after a
  // failure or an ABORT. A zero's echo and a match's writes are not kept.
  const QString& lastReply() const { return lastReply_; }
  // Keeps `reply` as the last reply; returns it.
  const QString& keepReply(const QString& reply) { return lastReply_ = reply; }

  // The number of a new verification series in the session, from 1.
  int nextSeries() { return ++series_; }

 private:
  journal::TransmitterSnapshot holdings_;
  MatchedPoints matched_;
  InstrumentChecks checks_;
  QString lastReply_;
  int series_ = 0;
};

}  // namespace core
