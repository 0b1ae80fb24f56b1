#pragma once
// The reference meter's wire format: the request and where the flow stands
// in its reply.

#include <QString>

namespace comms::meter {

// The request: the single character "T", with no CR.
inline const QString kRequest = QStringLiteral("T");

// The flow field of a reply line for one side of a calibration point:
// positive, characters 14..21 as they stand; negative, "-" followed by
// characters 15..21. Shorter lines give shorter fields.
QString FlowField(const QString& line, bool negativeSide);

}  // namespace comms::meter
