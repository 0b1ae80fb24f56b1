#pragma once
// What the transmitter holds, as a recorded session tells it: the one
// answer that the Record tab, the certificate, the CSV, the history and
// Restore… give.
//
// Per register, the latest value known from, in the order they happened:
//   - a read (Read settings, the reads before a Reset or a Restore);
//   - a read-back after a write: what the transmitter said it holds;
//   - a write that was answered but not read back (no answer to the
//     read-back, or the session ended before it): the value sent, marked
//     unconfirmed (shown with "*").
// A write that was not answered and not read back leaves the register
// unknown. A Restore is such a group of writes like any other. (Why the
// running session counts an unconfirmed write as unknown instead:
// core/SessionKnowledge.h.)

#include <QString>
#include <cstddef>
#include <map>
#include <optional>

#include "core/Journal.h"
#include "record/store/SessionRecord.h"

namespace record::report {

struct Held {
  std::optional<QString> value;  // as received or sent; empty: unknown
  bool confirmed = false;        // read or read back; false: written, not read back
  std::size_t operation = 0;     // index in SessionRecord::operations of the step that set it
};

class Holdings {
 public:
  // nullptr: the session tells nothing of `reg`.
  const Held* at(int reg) const;
  std::optional<QString> value(int reg) const;
  // Known only from a write that was not read back.
  bool unconfirmed(int reg) const;
  // The value decoded as the register table says (a table entry: the
  // integer); empty when unknown or not a value.
  std::optional<double> number(int reg) const;
  // Every value known, confirmed or not.
  core::journal::TransmitterSnapshot snapshot() const;
  // The operation that last set `reg`, or nullptr.
  const store::OperationRecord* setBy(const store::SessionRecord& session, int reg) const;

  void set(int reg, const Held& held) { held_[reg] = held; }

 private:
  std::map<int, Held> held_;
};

// After the whole session.
Holdings transmitterHolds(const store::SessionRecord& session);
// After its first `operations` operations (0: nothing known yet).
Holdings transmitterHolds(const store::SessionRecord& session, std::size_t operations);

}  // namespace record::report
