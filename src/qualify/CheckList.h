#pragma once
// The qualification's checks, fixed and versioned: the version names the
// list, so that two reports of the same version ran the same checks.

#include <vector>

#include "qualify/Check.h"

namespace qualify {

// Raised whenever a check is added, removed or changed.
inline constexpr const char* kCheckListVersion = "OQ-1";

// In the order they run: the installation, then the work order on the
// simulated rig, then the faults and what is kept. A check of the rig may
// work from what the ones before it left (the transmitter matched, the
// session's record).
const std::vector<Check>& checkList();

}  // namespace qualify
