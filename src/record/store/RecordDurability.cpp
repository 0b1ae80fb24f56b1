// When an operation's rows reach the disk: the store's policy, in one place
// (see RecordStore.h). The recorder only says where an operation begins and
// ends and which rows are readings.

#include "record/store/RecordStore.h"

#include <utility>

namespace record::store {

void RecordStore::beginOperationRows(bool outer) {
  if (outer) operationDeferred_ = setDeferring(true);
  if (!operationDeferred_) setSyncEachCommit(false);
}

bool RecordStore::keepReading(const std::function<bool()>& add) {
  if (deferring()) {
    // In the file of pending rows before the next reading is asked for;
    // in the database and on its way to the disk in the wait for the next
    // reply, and on the disk before the next reading goes in.
    const bool ok = add();
    readingPending_ = hasPending();
    if (!readingPending_) syncInBackground();  // committed at once
    return ok;
  }
  if (canSyncInBackground()) {
    // In the file before the next reading is asked for (a crash or a kill
    // loses nothing); on the disk a millisecond later, while that request
    // is on the wire, and always before the next reading is stored.
    bool ok = waitForDisk();
    ok = add() && ok;
    syncInBackground();
    return ok;
  }
  setSyncEachCommit(true);
  const bool ok = add();
  setSyncEachCommit(false);
  return ok;
}

bool RecordStore::commitOperationRows(bool* reading) {
  const bool withReading = std::exchange(readingPending_, false);
  if (reading) *reading = withReading;
  // The reading before reached the disk before this one goes in.
  bool ok = !withReading || waitForDisk();
  setSyncEachCommit(false);
  ok = flushPending() && ok;
  if (withReading) syncInBackground();
  return ok;
}

void RecordStore::endOperationRows(bool outer) {
  if (outer) setSyncEachCommit(true);
}

bool RecordStore::commitOperationEnd(bool* reading) {
  const bool withReading = std::exchange(readingPending_, false);
  if (reading) *reading = withReading;
  // One sync for all of it follows (afterOperationEnd), the end row with the
  // last reading.
  bool ok = waitForDisk();
  setSyncEachCommit(false);
  ok = setDeferring(false) && ok;
  operationDeferred_ = false;
  return ok;
}

bool RecordStore::rowsOnDisk(bool outer) { return !outer || waitForDisk(); }

void RecordStore::afterOperationEnd() {
  if (!isOpen()) return;
  syncInBackground();
  setSyncEachCommit(true);
}

}  // namespace record::store
