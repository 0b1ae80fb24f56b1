#pragma once
// The verification series of a session, as the certificate, the CSV and
// the record's window state them: each series with its steps, whether it
// finished, its stage, the zero before and after, and at each point its
// figures (metrology/SeriesFigures.h) and its statement with U and the
// decision (record/report/SeriesBudget.h). The steps are verifications
// whose setup names their series (core/Journal.h, SeriesStep).

#include <vector>

#include "metrology/SeriesFigures.h"
#include "record/report/RunBudget.h"
#include "record/report/VerificationStage.h"
#include "record/store/SessionRecord.h"

namespace record::report {

struct SeriesPoint {
  int row = 0;
  int percent = 0;  // negative rows negative
  metrology::SeriesPointFigures figures;
  std::optional<ErrorStatement> statement;
};

struct SessionSeries {
  int number = 0;     // in the session
  int steps = 0;      // planned, the zeros included
  int completed = 0;  // steps whose verification completed
  int passes = 0;     // passes of the sequence begun
  bool finished = false;  // every step completed
  VerificationStage stage;  // of its first step (nothing is written during a series)
  metrology::ZeroFigures zero;
  std::vector<SeriesPoint> points;  // by flow, from the smallest magnitude
};

// In the order they were run.
std::vector<SessionSeries> sessionSeries(const store::SessionRecord& session);

// The latest finished series whose stage is as left (asLeft) or as found;
// none when there is none.
const SessionSeries* latestSeries(const std::vector<SessionSeries>& series, bool asLeft);

}  // namespace record::report
