/*
 * A wait drops the wakes already reached, then moves time to the earlier of next wake and
 * deadline, never back.
 */
#include "support/FakeClock.h"

void FakeClock::waitForInput(comms::ISerialPort&, qint64 deadlineNs) {
  ++waits_;
  // An interrupted wait is still counted, but it moves no time and skips onWait.
  if (interrupted_) return;
  while (!wakes_.empty() && *wakes_.begin() <= now_) wakes_.erase(wakes_.begin());
  qint64 next = deadlineNs;
  if (!wakes_.empty() && *wakes_.begin() < next) next = *wakes_.begin();
  if (next > now_) now_ = next;
  if (onWait) onWait(now_);
}
