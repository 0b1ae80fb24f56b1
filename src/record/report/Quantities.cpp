/*
 * Turns numbers into the text shown for them, one rounding rule for each kind of quantity. The
 * flowDecimals overloads for runs gather the raw meter fields and hand them to the first overload,
 * whose result is meant for flow.
 */
#include "record/report/Quantities.h"

#include <algorithm>
#include <cmath>

#include "common/Numbers.h"
#include "metrology/Budget.h"
#include "record/report/RunBudget.h"
#include "record/store/SessionRecord.h"
#include "record/store/Verification.h"

namespace record::report::quantities {

int flowDecimals(const std::vector<QString>& meterFields, bool timesThousand) {
  const std::optional<double> digit = referenceDigit(meterFields, timesThousand);
  if (!digit) return 3;
  // A digit of 0.01 gives 2 decimals; scaled by 1000 it is 10, whose -1 is raised to 0.
  return std::max(0, int(std::lround(-std::log10(*digit))));
}

int flowDecimals(const store::MatchRun& run) {
  std::vector<QString> fields;
  for (const store::RecordedReading& r : run.readings) fields.push_back(r.meterField);
  return flowDecimals(fields, run.setup.timesThousand);
}

int flowDecimals(const store::VerificationRun& run) {
  std::vector<QString> fields;
  for (const store::VerificationReading& v : run.readings) fields.push_back(v.reading.meterField);
  return flowDecimals(fields, run.setup.point.timesThousand);
}

QString flow(double value, int decimals) { return common::num::FixedAwayFromZero(value, std::clamp(decimals, 0, 15)); }

QString percentFs(double value) {
  QString text = common::num::FixedAwayFromZero(value, 3);
  // A small negative error can round to zero and keep its sign, which would print as a signed
  // zero.
  if (text == QLatin1String("-0.000")) text = QStringLiteral("0.000");
  return text;
}

// The rounding is the certificate's and the DCC's (metrology::statedUncertainty).
QString uncertainty(double value) { return metrology::statedUncertainty(value); }

QString coverageFactor(double k) { return metrology::statedFactor(k); }

QString degreesOfFreedom(double nu) {
  if (std::isinf(nu) || nu > kDofBound) return QStringLiteral("\u221e");
  // Rounded down, so 12.9 shows as 12 and never claims more degrees of freedom than there are.
  return QString::number(std::floor(nu), 'f', 0);
}

QString budgetFigure(double value) { return QString::number(value, 'g', 4); }

}  // namespace record::report::quantities
