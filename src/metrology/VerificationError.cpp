/*
 * Expresses an indicated value's deviation as a share of the instrument's range.
 */
#include "metrology/VerificationError.h"

namespace metrology {

// Indicating 303 against a reference of 300 on a full scale of 1500 gives 0.2; a negative result
// means the transmitter reads low. Dividing by the full scale, not by the reference, keeps the
// error finite at zero flow.
double errorPercentFs(double indicated, double reference, double fullScale) {
  return 100.0 * (indicated - reference) / fullScale;
}

}  // namespace metrology
