#pragma once
// A verification's error: what the transmitter indicated less what the
// reference measured, in % of the full scale.

namespace metrology {

// 100 (indicated - reference) / fullScale; fullScale must not be 0.
double errorPercentFs(double indicated, double reference, double fullScale);

}  // namespace metrology
