/*
 * Lays the registers a newer read found over a copy of the older snapshot; a register the newer
 * one lacks keeps its older value.
 */
#include "record/store/Snapshots.h"

#include "link/RegisterTable.h"

namespace record::store {

core::journal::TransmitterSnapshot mergedSnapshot(const core::journal::TransmitterSnapshot& older,
                                            const core::journal::TransmitterSnapshot& newer) {
  core::journal::TransmitterSnapshot s = older;
  for (const comms::tx::RegisterInfo& r : comms::tx::SnapshotRegisters())
    if (const auto v = newer.value(r.number)) s.set(r.number, v);
  return s;
}

}  // namespace record::store
