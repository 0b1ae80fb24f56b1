#pragma once
// The transmitter's display units in the unit syntax of the PTB's D-SI, as a
// Digital Calibration Certificate states them: "ltr/min" is
// "\litre\per\minute". A unit that D-SI has no identifier for (psi, inches
// of water, feet, pounds) is written after D-SI's mark for a unit outside
// it, a leading "|": "|psi", "|foot\per\second".

#include <QString>
#include <optional>

namespace record::report {

// The D-SI spelling of a display unit as the transmitter's list names it
// (record/report/Lookups.h); none for a text that is not in the list.
std::optional<QString> dsiUnit(const QString& displayUnit);

}  // namespace record::report
