#pragma once
// The certificate's account of the session's verification series: for the
// latest finished series as found and as left, the table of its points
// (up, down, hysteresis, repeatability, mean error, U, decision) and its
// zero before and after; a series left unfinished is named as such.

#include <QString>
#include <QStringList>
#include <vector>

#include "record/store/SessionRecord.h"

namespace record::report {

struct SessionSeries;

// The series table as texts, for the certificate and the record's window
// alike: the head, each point's row (point, up, down, hysteresis,
// repeatability, mean error, U with its k, decision; % of full scale), then
// the zero before, after and its drift. A figure the series lacks is a dash.
std::vector<QStringList> seriesRows(const SessionSeries& series);

}  // namespace record::report

namespace record::report::certificate {

// "" for a session without a series.
QString seriesResults(const store::SessionRecord& session);

}  // namespace record::report::certificate
