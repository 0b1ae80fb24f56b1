/*
 * Works out past verification runs again as if the reference meter's flows had been corrected, and
 * sets each point's error and decision beside the original ones. impactOf() picks the sessions
 * that used the meter, puts them in order of their start and passes their finished runs through
 * correctedRun(). The record itself is not changed.
 */
#include "record/report/Impact.h"

#include <algorithm>

#include "link/RegisterTable.h"
#include "record/report/RunBudget.h"
#include "record/report/VerificationBudget.h"
#include "record/report/VerificationStage.h"

namespace record::report {

int Impact::changedDecisions() const {
  return int(std::count_if(points.begin(), points.end(), [](const ImpactPoint& p) { return p.changed(); }));
}

// An empty serial matches nothing, or it would match every session that has no meter serial. The
// day `since` itself counts.
bool usedReference(const store::SessionInfo& info, const QString& serial, const QDate& since) {
  return !serial.isEmpty() && info.identity.meterSerial == serial && sessionDay(info) >= since;
}

// Corrects a copy and derives its result anew from the corrected readings, with the run's own
// setup and end, so that errors and result agree.
store::VerificationRun correctedRun(const store::VerificationRun& run, const ReferenceCorrection& correction) {
  store::VerificationRun out = run;
  for (store::VerificationReading& r : out.readings) r.reading.flow = correction.corrected(r.reading.flow);
  out.result = store::verificationResult(out.setup, out.readings, out.end);
  return out;
}

Impact impactOf(const std::vector<ImpactSession>& sessions, const QString& serial, const QDate& since,
                const ReferenceCorrection& correction) {
  Impact impact;
  impact.meterSerial = serial;
  impact.since = since;
  impact.correction = correction;
  // The impact keeps pointers into `sessions`, here and in its points, so that vector must outlive
  // it unchanged.
  for (const ImpactSession& s : sessions)
    if (usedReference(s.record.info, serial, since)) impact.sessions.push_back(&s);
  std::stable_sort(impact.sessions.begin(), impact.sessions.end(), [](const ImpactSession* a, const ImpactSession* b) {
    return a->record.info.start < b->record.info.start;
  });
  for (const ImpactSession* s : impact.sessions) {
    const store::SessionRecord& rec = s->record;
    for (std::size_t i = 0; i < rec.operations.size(); ++i) {
      const std::optional<store::VerificationRun>& run = rec.operations[i].verification;
      if (!run || !run->result) continue;
      const std::optional<ErrorStatement> found = verificationStatement(*run, rec.info);
      const store::VerificationRun corrected = correctedRun(*run, correction);
      const std::optional<ErrorStatement> now = verificationStatement(corrected, rec.info);
      // A point needs a statement both before and after the correction; with only one there is
      // nothing to compare, and it is left out.
      if (!found || !now) continue;
      ImpactPoint p;
      p.session = s;
      p.label = comms::tx::LinearTable::rowCaption(run->setup.point.row);
      p.stage = stageText(verificationStage(rec, i));
      // The permissible error is that of the original run's statement and stands for both errors.
      p.mpe = found->mpe;
      p.errorFs = found->errorFs;
      p.correctedErrorFs = now->errorFs;
      p.expandedFs = found->expandedFs;
      p.correctedExpandedFs = now->expandedFs;
      p.decision = verificationDecision(*run, rec.info);
      p.correctedDecision = verificationDecision(corrected, rec.info);
      impact.points.push_back(p);
    }
  }
  return impact;
}

}  // namespace record::report
