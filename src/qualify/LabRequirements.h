#pragma once
// The lab's own requirement IDs in the qualification's matrix, from the
// per-user settings, group Qualification: a key per check ID, its value the
// IDs that check covers ("OQ-05=URS-12, URS-14").

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "qualify/Check.h"

namespace common {
class ISettingsStore;
}

namespace qualify {

struct LabRequirements {
  QHash<QString, QStringList> ids;  // by check ID
  QStringList notes;                // what was not taken, and why
};

// An ID is 1 to 40 letters, digits and ". _ - / :"; anything else is left
// out with a note, so that the report prints only what it can show as typed.
LabRequirements labRequirements(common::ISettingsStore* settings, const std::vector<Check>& checks);

}  // namespace qualify
