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

// Whether a flow field is a number as the meter prints it: blanks, a sign
// and blanks (the negative side's "-" stands before the meter's own
// padding), digits with at most one decimal point, trailing blanks. A
// field with any other byte, a second sign or no digit is a reply spoilt
// on the line, never a flow.
bool IsCleanFlowField(QStringView field);

}  // namespace comms::meter
