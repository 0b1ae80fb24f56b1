#pragma once
// Who holds a device open, where the system can tell (Linux: the open files
// under /proc that this user may see), so that "in use by another program"
// can name it.

#include <QString>

namespace comms {

// "process 1234 (minicom)", several joined by ", "; "" when none is seen
// (another user's process, or a system that does not tell). This process
// is left out.
QString DeviceHolders(const QString& device);

}  // namespace comms
