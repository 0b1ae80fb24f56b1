#pragma once
// A session as one CSV table for a spreadsheet: every reading, every match
// run (rejected ones too), each point's result with what the transmitter
// holds for it (x_bits_left, y_bits_left; "*": written, not read back), and
// the X bits earlier sessions of the same serial left at each point. The
// session's lines carry its work order and the reference meter's serial and
// due date; result lines the flow unit and the tolerance as a number (% of
// full scale). RFC 4180: a header line, CRLF line ends, fields quoted when
// they hold the separator, a quote or a line break; UTF-8; "." as the
// decimal point; times in ISO 8601, UTC. Every line has every column; the
// first, "kind", says which a line is (reading, run, point, verification,
// its verification_reading pairs, history), and a column that does not
// apply, or a value the record lacks, is empty.
//
// error_pct_fs keeps the meaning it always had on each kind of line: the
// set-flow deviation (average flow less nominal) on run and point lines,
// the transmitter's error on verification and verification_reading lines.
// transmitter_error_pct_fs is the transmitter's error alone, and
// lab_decision the statement of conformity under the lab's rule (result
// stays PASS or FAIL by the error alone); target_u_pct_fs is the target U a
// run's readings were taken for, and n the readings taken.

#include <QByteArray>
#include <QChar>
#include <array>
#include <optional>
#include <vector>

#include "record/store/SessionRecord.h"

namespace record::report {

// An earlier session of the same serial: its summary and, per point, the X
// bits its accepted run wrote.
struct HistoryEntry {
  store::SessionSummary summary;
  std::array<std::optional<QString>, 10> xBits;
};

// One field, quoted when it must be; a text that a spreadsheet would run
// as a formula (it starts with = + - @, a tab or a CR and is no number)
// starts with a ' instead.
QString csvField(const QString& text, QChar separator);

// The whole table. `separator` is ',' or ';'.
QByteArray sessionCsv(const store::SessionRecord& session, const std::vector<HistoryEntry>& history,
                      QChar separator = QLatin1Char(','));

}  // namespace record::report
