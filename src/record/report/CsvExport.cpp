/*
 * Flattens a session into one wide table in which lines of different kinds share the same columns.
 * sessionCsv() collects the lines in a fixed order: the header, then readings, match runs, points,
 * verifications, series and the earlier sessions' history. Each collector starts a line with
 * sessionLine(), which fills the identifying columns, sets the columns its kind knows and leaves
 * the rest as empty strings. Match runs and verification runs are numbered by separate counters,
 * so a run number has a meaning only together with the line's kind. Escaping happens at the very
 * end, in csvField(), so the collectors store plain text.
 */
#include "record/report/CsvExport.h"

#include <QStringList>

#include "common/Numbers.h"
#include "link/RegisterTable.h"
#include "metrology/VerificationError.h"
#include "record/report/Holdings.h"
#include "record/report/PointResults.h"
#include "record/report/SeriesResults.h"
#include "record/report/VerificationBudget.h"
#include "record/report/VerificationStage.h"
#include "record/store/Codes.h"

namespace record::report {

using comms::tx::LinearTable;

namespace {

// Each name is the index of its field in a Line and of its title in kHeader, so a new column goes
// into both at the same position. ColumnCount must stay last, as it sizes both arrays.
enum Column {
  Kind,
  SessionId,
  SessionStart,
  Serial,
  Tag,
  Row,
  Percent,
  Run,
  ReadingNo,
  Time,
  MeterField,
  Flow,
  YBits,
  XBits,
  TransmitterReply,
  Nominal,
  WindowLow,
  WindowHigh,
  Tolerance,
  N,
  Average,
  StdDev,
  ErrorFs,
  XWritten,
  YWritten,
  Result,
  FlowUnit,
  TolerancePercent,
  WorkOrder,
  ReferenceSerial,
  ReferenceDue,
  XLeft,
  YLeft,
  IndicatedFlow,
  ErrorReading,
  ErrorStdDev,
  ErrorStdError,
  PermissibleError,
  Stage,
  TargetU,
  TransmitterError,
  LabDecision,
  Series,
  Approach,
  SeriesPass,
  ErrorUp,
  ErrorDown,
  Hysteresis,
  Repeatability,
  SeriesError,
  SeriesU,
  SeriesK,
  SeriesDecision,
  SeriesFinished,
  ColumnCount
};

// Position alone ties a title to its column. A title too many does not compile, but one too few
// does: the last entry is then null and gives an empty header cell.
const char* const kHeader[ColumnCount] = {
    "kind",           "session_id", "session_start",     "serial",       "tag",          "row",
    "point_percent",  "run",        "reading",           "time",         "meter_field",  "flow",
    "y_bits",         "x_bits",     "transmitter_reply", "nominal_flow", "window_low",   "window_high",
    "tolerance",      "n",          "average_flow",      "std_dev",      "error_pct_fs", "x_bits_written",
    "y_bits_written", "result",     "flow_unit",         "tolerance_pct", "work_order",   "reference_serial",
    "reference_due",  "x_bits_left", "y_bits_left",
    "indicated_flow", "error_pct_reading", "error_std_dev_pct_fs", "error_std_error_pct_fs",
    "permissible_error_pct_fs", "stage",
    "target_u_pct_fs", "transmitter_error_pct_fs", "lab_decision",
    "series", "approach", "series_pass", "error_up_pct_fs", "error_down_pct_fs", "hysteresis_pct_fs",
    "repeatability_pct_fs", "series_error_pct_fs", "series_u_pct_fs", "series_k", "series_decision",
    "series_finished",
};

using Line = std::array<QString, ColumnCount>;

// Converted to UTC before it is written, so the text ends in Z: 10:15 at an offset of +02:00 comes
// out as 08:15. An invalid time gives an empty field.
QString iso(const QDateTime& t) { return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString(); }
QString number(double v) { return common::num::General(v); }
// An absent value becomes an empty field and so stays distinct from a measured 0.
QString number(const std::optional<double>& v) { return v ? common::num::General(*v) : QString(); }

// Takes the single values and not a SessionRecord because history lines have only a summary to
// draw on.
Line sessionLine(const QString& kind, qint64 id, const QDateTime& start, const QString& serial, const QString& tag) {
  Line l;
  l[Kind] = kind;
  l[SessionId] = QString::number(id);
  l[SessionStart] = iso(start);
  l[Serial] = serial;
  l[Tag] = tag;
  return l;
}

// A line of the session itself: with its work order and reference.
Line sessionLine(const QString& kind, const store::SessionRecord& s) {
  const store::Identity& id = s.info.identity;
  Line l = sessionLine(kind, s.info.id, s.info.start, id.serial, id.tag);
  l[WorkOrder] = id.workOrder;
  l[ReferenceSerial] = id.meterSerial;
  // A due date can be present and still not be a valid date; either way the field stays empty.
  if (id.meterDue && id.meterDue->isValid()) l[ReferenceDue] = id.meterDue->toString(Qt::ISODate);
  return l;
}

// The figures of a point's result or of one run.
void addResult(Line& l, const PointResult& p) {
  l[Nominal] = number(p.nominal);
  l[WindowLow] = number(p.windowLow);
  l[WindowHigh] = number(p.windowHigh);
  l[Tolerance] = p.tolerance;
  // "1.0%" as the number it is; empty when the text holds none.
  if (const std::optional<double> t = common::num::StrictNumber(QString(p.tolerance).remove(QLatin1Char('%'))))
    l[TolerancePercent] = number(*t);
  l[FlowUnit] = p.units;
  l[N] = p.readings ? QString::number(*p.readings) : QString();
  l[Average] = number(p.mean);
  l[StdDev] = number(p.stdDev);
  l[ErrorFs] = number(p.errorPercentFs);
  l[XWritten] = p.xWritten ? p.xWritten->value : QString();
  l[YWritten] = p.yWritten ? p.yWritten->value : QString();
  l[Result] = decisionText(p.decision);
}

// The percentage is derived from the row, so the two columns agree; a caller with a better source
// for it overwrites Percent afterwards, as verifications() does.
void addRow(Line& l, int row) {
  l[Row] = QString::number(row);
  l[Percent] = QString::number(LinearTable::rowPercent(row));
}

// A match's and a verification's readings hold the same fields under two
// types; both fill the reading's columns the same way.
template <typename Reading>
void addReading(Line& l, const Reading& r) {
  l[ReadingNo] = QString::number(r.index);
  l[Time] = iso(r.time);
  l[MeterField] = r.meterField;
  l[Flow] = number(r.flow);
  l[YBits] = number(r.yBits);
  l[XBits] = number(r.xBits);
  l[TransmitterReply] = r.transmitterReply;
}

// The run counter moves only on point matches that have match data, the same test as in runs().
// Both must keep the same test, or a reading's run number no longer leads to its run line.
void readings(const store::SessionRecord& s, std::vector<Line>& out) {
  int run = 0;
  for (const store::OperationRecord& op : s.operations) {
    if (op.kind != core::journal::Operation::PointMatch || !op.match) continue;
    ++run;
    for (const store::RecordedReading& r : op.match->readings) {
      Line l = sessionLine(QStringLiteral("reading"), s);
      addRow(l, op.match->setup.row);
      l[Run] = QString::number(run);
      l[FlowUnit] = op.match->setup.units;
      addReading(l, r);
      out.push_back(l);
    }
  }
}

// Each verification run, and after it each of its reading pairs.
void verifications(const store::SessionRecord& s, std::vector<Line>& out) {
  int run = 0;
  // Walked by index because verificationStage() needs the operation's position in the session to
  // tell its stage.
  for (std::size_t i = 0; i < s.operations.size(); ++i) {
    const store::OperationRecord& op = s.operations[i];
    if (!op.verification) continue;
    const store::VerificationRun& v = *op.verification;
    ++run;
    Line l = sessionLine(QStringLiteral("verification"), s);
    addRow(l, v.setup.point.row);
    l[Percent] = QString::number(v.setup.point.percent);  // the zero's row too
    if (const auto& step = v.setup.series) {
      l[Series] = QString::number(step->series);
      l[Approach] = store::codes::approach(step->approach);
      l[SeriesPass] = QString::number(step->pass);
    }
    l[Run] = QString::number(run);
    // The nominal flow follows from the point and the full scale: -40 % of a full scale of 250 is
    // -40 / 100 * 250 = -100.
    l[Nominal] = number(v.setup.point.percent / 100.0 * v.setup.point.fullScale);
    l[WindowLow] = number(v.setup.point.lowerLimit);
    l[WindowHigh] = number(v.setup.point.upperLimit);
    l[Tolerance] = v.setup.point.tolerance;
    l[N] = QString::number(v.readings.size());  // taken: with a target, fewer than its bound
    l[TargetU] = number(v.setup.point.targetUFs);
    l[PermissibleError] = number(v.setup.mpe);
    l[Stage] = stageText(verificationStage(s, i));
    if (const auto& r = v.result) {
      l[Average] = number(r->referenceMean);
      l[IndicatedFlow] = number(r->indicatedMean);
      l[ErrorFs] = number(r->errorFs);
      l[TransmitterError] = number(r->errorFs);
      // Empty when no statement can be made for the run, "no decision" when there is a statement
      // without a decision, else the decision's text.
      if (const std::optional<ErrorStatement> e = verificationStatement(v, s.info))
        l[LabDecision] = e->decision ? metrology::conformityText(*e->decision) : QStringLiteral("no decision");
      l[ErrorReading] = number(r->errorReading);
      l[ErrorStdDev] = number(r->stdDev);
      l[ErrorStdError] = number(r->stdError);
      l[Result] = r->pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
    } else {
      // Without a result the way the run ended is stated: no end recorded is "interrupted", an
      // abort is "aborted", and another end is "failed".
      l[Result] = !v.end ? QStringLiteral("interrupted")
                  : *v.end == core::journal::VerificationEnd::Aborted ? QStringLiteral("aborted")
                                                                : QStringLiteral("failed");
    }
    out.push_back(l);
    for (const store::VerificationReading& p : v.readings) {
      const core::journal::Reading& r = p.reading;
      Line m = sessionLine(QStringLiteral("verification_reading"), s);
      addRow(m, v.setup.point.row);
      m[Run] = QString::number(run);
      addReading(m, r);
      m[IndicatedFlow] = number(p.indicated);
      // A pair without an indicated flow has no error, and with a full scale of 0 a percentage of
      // it has no meaning; both leave the two error columns empty.
      if (p.indicated && v.setup.point.fullScale != 0) {
        m[ErrorFs] = number(metrology::errorPercentFs(*p.indicated, r.flow, v.setup.point.fullScale));
        m[TransmitterError] = m[ErrorFs];
      }
      out.push_back(m);
    }
  }
}

// Each series: a line for each point's figures, U and decision, and the
// zero before and after and its drift (approach "before", "after",
// "drift").
void series(const store::SessionRecord& s, std::vector<Line>& out) {
  for (const SessionSeries& ser : sessionSeries(s)) {
    // Gives the point lines and the zero lines of one series the same number, stage and finished
    // flag, so they can be grouped again in a spreadsheet.
    const auto line = [&](const QString& kind) {
      Line l = sessionLine(kind, s);
      l[Series] = QString::number(ser.number);
      l[Stage] = stageText(ser.stage);
      l[SeriesFinished] = ser.finished ? QStringLiteral("1") : QStringLiteral("0");
      return l;
    };
    for (const SeriesPoint& p : ser.points) {
      Line l = line(QStringLiteral("series"));
      addRow(l, p.row);
      l[ErrorUp] = number(p.figures.up);
      l[ErrorDown] = number(p.figures.down);
      l[Hysteresis] = number(p.figures.hysteresis);
      l[Repeatability] = number(p.figures.repeatability);
      l[SeriesError] = number(p.figures.meanError);
      if (const std::optional<ErrorStatement>& e = p.statement) {
        l[PermissibleError] = number(e->mpe);
        l[SeriesU] = number(e->expandedFs);
        l[SeriesK] = number(e->budget.k);
        if (e->decision) l[SeriesDecision] = metrology::conformityText(*e->decision);
      }
      out.push_back(l);
    }
    // The three zero lines are written for each series even when a value is absent; then only the
    // figure is empty. Their row column stays empty, as addRow() is not called for them.
    const struct {
      const char* name;
      std::optional<double> value;
    } zeros[] = {{"before", ser.zero.before}, {"after", ser.zero.after}, {"drift", ser.zero.drift}};
    for (const auto& z : zeros) {
      Line l = line(QStringLiteral("series_zero"));
      l[Percent] = QStringLiteral("0");
      l[Approach] = QLatin1String(z.name);
      l[SeriesError] = number(z.value);
      out.push_back(l);
    }
  }
}

// Every run of a match, rejected and aborted ones included, in order.
void runs(const store::SessionRecord& s, std::vector<Line>& out) {
  // Counts as readings() does, so run 3 here is the run whose reading lines carry a 3.
  int run = 0;
  for (const store::OperationRecord& op : s.operations) {
    if (op.kind != core::journal::Operation::PointMatch || !op.match) continue;
    ++run;
    Line l = sessionLine(QStringLiteral("run"), s);
    const PointResult r = runResult(op);
    addRow(l, r.row);
    l[Run] = QString::number(run);
    l[Time] = iso(op.start);
    addResult(l, r);
    l[TargetU] = number(op.match->setup.targetUFs);
    out.push_back(l);
  }
}

// Each point's result, and what the transmitter holds for it.
void points(const store::SessionRecord& s, std::vector<Line>& out) {
  // Worked out once for the whole session and then asked per register by the lambda below.
  const Holdings held = transmitterHolds(s);
  for (const PointResult& p : pointResults(s)) {
    Line l = sessionLine(QStringLiteral("point"), s);
    addRow(l, p.row);
    addResult(l, p);
    // An unknown register gives an empty field; a value of 512 that was written but not confirmed
    // gives "512*", which makes the field text and no longer a number.
    auto left = [&](int reg) {
      const std::optional<QString> v = held.value(reg);
      return v ? v->trimmed() + (held.unconfirmed(reg) ? QStringLiteral("*") : QString()) : QString();
    };
    l[XLeft] = left(LinearTable::xRegister(p.row));
    l[YLeft] = left(LinearTable::yRegister(p.row));
    // The target belongs to the run the point's result came from; a point without such a run
    // leaves the column empty.
    if (const store::OperationRecord* op = resultRun(s, p.row)) l[TargetU] = number(op->match->setup.targetUFs);
    out.push_back(l);
  }
}

// Writes ten lines for each earlier session, one per point, also where that session wrote no X
// bits; the line then has an empty value. The work order and reference columns stay empty, as the
// summary is not asked for them.
void history(const std::vector<HistoryEntry>& entries, std::vector<Line>& out) {
  for (const HistoryEntry& h : entries) {
    for (int row = 0; row < 10; ++row) {
      Line l = sessionLine(QStringLiteral("history"), h.summary.id, h.summary.start, h.summary.serial, h.summary.tag);
      addRow(l, row);
      l[XWritten] = h.xBits[size_t(row)].value_or(QString());
      out.push_back(l);
    }
  }
}

}  // namespace

QString csvField(const QString& field, QChar separator) {
  QString text = field;
  // A text a spreadsheet would run as a formula starts with a quote mark
  // (OWASP's advice on CSV injection); a number, "-200.25", stays as it is.
  static const QString kFormulaStart = QStringLiteral("=+-@\t\r");
  // This step comes before the quoting so that the apostrophe ends up inside the quotes: with a
  // comma as separator, =A1,B1 becomes "'=A1,B1".
  if (!text.isEmpty() && kFormulaStart.contains(text.front())) {
    bool number = false;
    // The number is read with a point as the decimal sign whatever the system's locale, so -3.5
    // stays as it is and -3,5 counts as text.
    text.toDouble(&number);
    if (!number) text.prepend(QLatin1Char('\''));
  }
  // The test depends on the separator in use: 3,5 is quoted in a comma table and left bare in a
  // semicolon table.
  const bool quote = text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r')) ||
                     text.contains(QLatin1Char('\n'));
  if (!quote) return text;
  QString quoted = text;
  // Inner quotes are doubled before the outer pair is added; done afterwards, the outer pair would
  // be doubled too. A "B" becomes "A ""B""".
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray sessionCsv(const store::SessionRecord& session, const std::vector<HistoryEntry>& entries, QChar separator) {
  std::vector<Line> lines;
  Line header;
  for (int c = 0; c < ColumnCount; ++c) header[size_t(c)] = QString::fromLatin1(kHeader[c]);
  lines.push_back(header);
  readings(session, lines);
  runs(session, lines);
  points(session, lines);
  verifications(session, lines);
  series(session, lines);
  history(entries, lines);
  QString text;
  // Each Line has the full number of fields, so each record has the same number of separators, and
  // the last record ends in a line break too.
  for (const Line& l : lines) {
    QStringList fields;
    for (const QString& f : l) fields << csvField(f, separator);
    text += fields.join(separator) + QStringLiteral("\r\n");
  }
  return text.toUtf8();
}

}  // namespace record::report
