#pragma once
// How a quantity is shown, in the window, on the certificate and in the
// guides' tables alike: one rule a quantity (docs/metrology.md, "How
// numbers are shown"). The CSV keeps its numbers whole, for machines.
//
//   flow (a mean, a reading)      the decimals the reference meter gives
//   error, deviation, in % FS     three decimals
//   expanded uncertainty U        two significant figures, rounded up
//   coverage factor k             two decimals
//   degrees of freedom ν          a whole number up to kDofBound, then "∞"
//   a budget's other figures      four significant figures
//   a point never verified        kNotVerified

#include <QString>
#include <optional>
#include <vector>

namespace record::store {
struct MatchRun;
struct VerificationRun;
}  // namespace record::store

namespace record::report::quantities {

// Above this ν is shown as "∞": Student's t for 95.45 % is then within
// 0.003 of the normal's 2, which k's two decimals no longer tell apart.
inline constexpr double kDofBound = 1000;

// The one word for a point (or a stage of it) that no run verified.
inline const QString kNotVerified = QStringLiteral("not verified");

// The decimals of the reference meter's flow fields ("  300.05" has 2),
// from its last displayed digit (referenceDigit: the coarsest of them);
// 3 when none holds a number. Times 1000, three fewer, never below 0.
int flowDecimals(const std::vector<QString>& meterFields, bool timesThousand = false);
// Those of a run's readings.
int flowDecimals(const store::MatchRun& run);
int flowDecimals(const store::VerificationRun& run);

QString flow(double value, int decimals);
QString percentFs(double value);
QString uncertainty(double value);
QString coverageFactor(double k);
QString degreesOfFreedom(double nu);
QString budgetFigure(double value);

}  // namespace record::report::quantities
