/*
 * Replays a session's recorded steps to tell what each register of the transmitter held after
 * them. eventsOf() turns one operation into events in the order of their sequence numbers, and
 * transmitterHolds() plays the events of successive operations into a Holdings, where a later
 * event overwrites an earlier one of the same register. The accessors answer from the map this
 * leaves.
 */
#include "record/report/Holdings.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "link/RegisterTable.h"

namespace record::report {

namespace {

// `seq` orders events within one operation only; between operations the order in the session
// counts.
struct Event {
  qint64 seq = 0;
  int reg = 0;
  Held held;
};

// The steps of operation `index` that tell what a register holds, in the
// order they happened.
void eventsOf(const store::OperationRecord& op, std::size_t index, std::vector<Event>& out) {
  // A step the record has no place for stands after the operation's others.
  constexpr qint64 kLast = std::numeric_limits<qint64>::max();
  // Only what this operation adds is sorted below, so events of earlier operations stay ahead
  // whatever their numbers.
  const std::size_t first = out.size();
  for (const auto& r : op.reads) out.push_back({r.seq, r.reg, {r.received, true, index}});
  if (op.after)
    for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters())
      if (const auto v = op.after->value(r.number))
        out.push_back({op.afterSeq ? op.afterSeq : kLast, r.number, {v, true, index}});
  // Registers listed here are skipped in the pass over op.written below, which would otherwise put
  // the sent value last and overwrite what was read back.
  std::set<int> readBack;
  for (const auto& rb : op.readBacks) {
    readBack.insert(rb.reg);
    const std::optional<QString> written = op.written ? op.written->value(rb.reg) : std::nullopt;
    // What was read back outranks what was written. An entry with nothing held, written or sent
    // adds no event, so the register's earlier value stands.
    if (rb.held)
      out.push_back({rb.seq, rb.reg, {rb.held, true, index}});
    else if (written)
      out.push_back({rb.seq, rb.reg, {written, false, index}});
    else if (!rb.sent.isEmpty())
      // Sent without an answer, and not read back: it may or may not hold it.
      out.push_back({rb.seq, rb.reg, {std::nullopt, false, index}});
  }
  if (op.written)
    for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters())
      if (const auto v = op.written->value(r.number); v && !readBack.count(r.number))
        out.push_back({kLast, r.number, {v, false, index}});
  // Stable, so that events with equal numbers, such as those at kLast, keep the order in which
  // they were added.
  std::stable_sort(out.begin() + std::ptrdiff_t(first), out.end(),
                   [](const Event& a, const Event& b) { return a.seq < b.seq; });
}

}  // namespace

const Held* Holdings::at(int reg) const {
  const auto it = held_.find(reg);
  return it == held_.end() ? nullptr : &it->second;
}

// Empty both for a register never mentioned and for one whose last write left it unknown; at()
// tells the two apart.
std::optional<QString> Holdings::value(int reg) const {
  const Held* h = at(reg);
  return h ? h->value : std::nullopt;
}

bool Holdings::unconfirmed(int reg) const {
  const Held* h = at(reg);
  return h && h->value && !h->confirmed;
}

std::optional<double> Holdings::number(int reg) const {
  const std::optional<QString> v = value(reg);
  if (!v) return std::nullopt;
  return comms::tx::Decode(reg, *v).value;
}

core::journal::TransmitterSnapshot Holdings::snapshot() const {
  core::journal::TransmitterSnapshot s;
  for (const auto& [reg, held] : held_) s.set(reg, held.value);
  return s;
}

// Only an index is kept, so `session` must be the one these holdings were made from; an index
// beyond its operations gives nullptr.
const store::OperationRecord* Holdings::setBy(const store::SessionRecord& session, int reg) const {
  const Held* h = at(reg);
  return h && h->operation < session.operations.size() ? &session.operations[h->operation] : nullptr;
}

Holdings transmitterHolds(const store::SessionRecord& session) {
  return transmitterHolds(session, session.operations.size());
}

Holdings transmitterHolds(const store::SessionRecord& session, std::size_t operations) {
  std::vector<Event> events;
  // A count beyond the session's operations is cut to them.
  for (std::size_t i = 0; i < operations && i < session.operations.size(); ++i)
    eventsOf(session.operations[i], i, events);
  Holdings h;
  for (const Event& e : events) h.set(e.reg, e.held);
  return h;
}

}  // namespace record::report
