#pragma once
// The lab link's state (record/lab/LabRecord.h) in words for the Calibration
// Record tab.

#include <QString>

#include "record/lab/LabRecord.h"

namespace window {

// Which store is in use, e.g. "This computer only: /home/jo/.local/..." or
// "Lab database postgresql://calib@labserver/flowlab, and this computer: ...".
QString labStoreText(const record::lab::LabRecord::Status& lab);
// How many rows wait and why; "" when no lab database is in use.
QString labStatusText(const record::lab::LabRecord::Status& lab);
// The store in use and the rows waiting in one short line, e.g. "Lab
// database postgresql://calib@labserver/flowlab: 12 rows waiting (the
// server cannot be reached)."; the two above say it in full.
QString labSummaryText(const record::lab::LabRecord::Status& lab);
// Why rows cannot go now, or why the chosen URI is not used; "" when
// nothing is wrong.
QString labProblemText(const record::lab::LabRecord::Status& lab);

}  // namespace window
