#pragma once
// The impact of a reference meter found out of tolerance (ISO/IEC 17025
// §7.10): every verification the meter served since its last good
// calibration, each point's error, U and decision recomputed from the
// recorded reading pairs with the reference readings corrected as its new
// certificate gives them as found, beside the decision as recorded. The
// figures come from the same result, budget and decision rule the
// certificate states (record/store/Verification.h,
// record/report/VerificationBudget.h); nothing recorded is changed.
//
// Assumptions: the as-found correction c = a % of reading + b (flow units)
// is added to every reading of the meter (true flow = reading + c) over the
// whole time since `since`; the reference's uncertainty and the lab's rule
// are those each session was recorded with; the transmitter's indications
// stay as computed then.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "metrology/Conformity.h"
#include "record/store/SessionRecord.h"

namespace record::report {

struct ReferenceCorrection {
  double percentOfReading = 0;  // a
  double offset = 0;            // b, flow units
  double corrected(double reading) const { return reading + reading * percentOfReading / 100.0 + offset; }
};

// A session as the impact needs it: its record, the certificates issued for
// it, and where it is kept.
struct ImpactSession {
  store::SessionRecord record;
  QStringList certificates;  // the numbers, oldest first
  bool labDatabase = false;  // kept in the lab database, not in this computer's record
};

// One verified point of a session, as recorded and as corrected.
struct ImpactPoint {
  const ImpactSession* session = nullptr;
  QString label;  // "+ 20%"
  QString stage;  // "as found", "as left", ...
  double mpe = 0;
  double errorFs = 0, correctedErrorFs = 0;  // % of full scale
  std::optional<double> expandedFs, correctedExpandedFs;
  std::optional<metrology::Conformity> decision, correctedDecision;
  bool changed() const { return decision != correctedDecision; }
};

struct Impact {
  QString meterSerial;
  QDate since;
  ReferenceCorrection correction;
  std::vector<const ImpactSession*> sessions;  // those that used the meter since `since`, oldest first
  std::vector<ImpactPoint> points;              // their completed verifications, in order
  int changedDecisions() const;
};

// Whether the session used reference meter `serial` on or after `since`
// (its start, in its own local day).
bool usedReference(const store::SessionInfo& info, const QString& serial, const QDate& since);

// The impact over `sessions` (any; those that did not use the meter are
// passed over). The result points into `sessions`.
Impact impactOf(const std::vector<ImpactSession>& sessions, const QString& serial, const QDate& since,
                const ReferenceCorrection& correction);

// A verification run with its reference readings corrected and its result
// computed afresh.
store::VerificationRun correctedRun(const store::VerificationRun& run, const ReferenceCorrection& correction);

}  // namespace record::report
