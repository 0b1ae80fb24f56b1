// The certificate's content as a text document: every figure comes from
// the record; what the record lacks prints as a dash, never as 0.
#include <QLocale>
#include <QStringList>
#include <algorithm>

#include "common/Numbers.h"
#include "link/RegisterTable.h"
#include "record/report/Certificate.h"
#include "record/report/CertificateSeries.h"
#include "record/report/CertificateVerification.h"
#include "record/report/CertificateMarkup.h"
#include "record/report/CertificatePlot.h"
#include "record/report/CertificateStatements.h"
#include "record/report/Quantities.h"
#include "record/report/PointResults.h"
#include "record/report/RunBudget.h"
#include "record/report/SettingsText.h"
#include "record/report/VerificationStage.h"

namespace record::report {

using comms::tx::LinearTable;

namespace {

using namespace markup;

// The day is taken at the UTC offset stored with the session, not the zone of the computer that
// prints it. A start of 23:30 UTC with an offset of 7200 seconds is 01:30 local time, so the
// certificate shows the next day, wherever it is reprinted.
QDate calibrationDate(const store::SessionInfo& info) {
  return info.start.toOffsetFromUtc(info.utcOffsetSeconds).date();
}

QString title(const store::SessionRecord& s, const CertificateIssue& issue) {
  QString html = QStringLiteral("<h1 align=\"center\">Calibration Certificate</h1>");
  html += QStringLiteral("<p align=\"center\">VKR7K4 differential-pressure flow transmitter</p>");
  // An empty number or an invalid date prints as a dash, which certificateContent relies on when
  // it builds the page with a blank issue. The row about a replaced certificate is left out
  // altogether for a first issue.
  html += table(row({QStringLiteral("<b>Certificate number</b>"), esc(issue.number)}) +
                row({QStringLiteral("<b>Date of calibration</b>"), date(calibrationDate(s.info))}) +
                row({QStringLiteral("<b>Date of issue</b>"), date(issue.issued)}) +
                (issue.replaces.isEmpty()
                     ? QString()
                     : row({QStringLiteral("<b>Replaces</b>"),
                            QStringLiteral("certificate %1 of the same session, which is withdrawn")
                                .arg(esc(issue.replaces))})));
  return html;
}

QString instrument(const store::SessionRecord& s, const Lookups& lookups) {
  const store::Identity& id = s.info.identity;
  QString html = heading(QStringLiteral("Instrument calibrated"));
  html += table(row({QStringLiteral("<b>Tag</b>"), esc(id.tag)}) +
                row({QStringLiteral("<b>Serial number</b>"), esc(id.serial)}) +
                row({QStringLiteral("<b>Work order</b>"), esc(id.workOrder)}));
  // With no as-found snapshot the default SettingsText has no values, so that column prints dashes
  // while the as-left column is still filled from what the session recorded.
  const SettingsText found = s.asFound ? describeSettings(*s.asFound, lookups) : SettingsText{};
  const SettingsText left = describeAsLeft(s, lookups).text;
  using Field = std::optional<QString> SettingsText::*;
  // Pairs each label with a pointer to a SettingsText member, so the as-found and as-left cells of
  // a row are read through the same field and cannot get out of step. A new setting needs one line
  // here.
  const std::pair<const char*, Field> fields[] = {
      {"Range model", &SettingsText::rangeModel},
      {"DP range", &SettingsText::dpRange},
      {"Display range", &SettingsText::displayRange},
      {"Display units", &SettingsText::displayUnits},
      {"Scale type", &SettingsText::scaleType},
      {"Display decimals", &SettingsText::decimals},
      {"Gain", &SettingsText::gain},
  };
  QString rows =
      row({QStringLiteral("Setting"), QStringLiteral("As found"), QStringLiteral("As left")}, QStringLiteral("th"));
  for (const auto& [name, field] : fields)
    rows += row({QString::fromLatin1(name), esc(found.*field), esc(left.*field)});
  return html + QStringLiteral("<p></p>") + table(rows);
}

QString reference(const store::SessionRecord& s) {
  const store::Identity& id = s.info.identity;
  // Overdue is decided first and wins. The wording "in calibration" needs a valid due date as
  // well; with no due date recorded the status stays a dash, since nothing then shows that the
  // meter was in calibration.
  const bool overdue = referenceOverdue(s.info);
  QString status = kMissing;
  if (overdue)
    status = QStringLiteral("<b>OVERDUE on the day of calibration</b>");
  else if (id.meterDue && id.meterDue->isValid())
    status = QStringLiteral("in calibration on the day");
  QString html = heading(QStringLiteral("Reference used"));
  html += table(row({QStringLiteral("<b>VKR9M2 reference flow meter, serial number</b>"), esc(id.meterSerial)}) +
                row({QStringLiteral("<b>Calibration due</b>"), date(id.meterDue)}) +
                row({QStringLiteral("<b>Calibration status</b>"), status}));
  return html;
}

QString written(const std::optional<WrittenValue>& w) {
  if (!w) return kMissing;
  // A value that was sent but never answered is still printed, marked as such, because the
  // transmitter may or may not have taken it.
  return w->answered ? esc(w->value) : esc(w->value) + QStringLiteral(" (no reply)");
}

// Builds one row of the points table. Its cells must stay in the order and number of the headings
// in points(): eleven columns, the last being the decision.
QString pointRow(const PointResult& p) {
  // Only positive points need a sign added, as a negative number brings its own: 20 gives "+20 %",
  // -40 gives "-40 %" and 0 gives "0 %".
  const QString point = (p.percent > 0 ? QStringLiteral("+%1 %") : QStringLiteral("%1 %")).arg(p.percent);
  // An unmatched point has no figures to show, so one cell spans the ten columns after the point's
  // name. The span has to change if a column is added or removed.
  if (p.decision == Decision::NotMatched)
    return QStringLiteral("<tr><td>%1</td><td colspan=\"10\">not matched</td></tr>").arg(point);
  // The window is printed only when both of its ends are known; half a window would read as a
  // limit that was never recorded.
  const QString window =
      p.windowLow && p.windowHigh ? number(p.windowLow) + QStringLiteral(" .. ") + number(p.windowHigh) : kMissing;
  const QString error = p.errorPercentFs ? quantities::percentFs(*p.errorPercentFs) : kMissing;
  // Starts from the plain decision text, which two cases below refine. A replaced point whose
  // replacing operation is not known keeps the plain text.
  QString decision = QStringLiteral("<b>%1</b>").arg(decisionText(p.decision));
  if (p.decision == Decision::Pass && p.unsteady) decision = QStringLiteral("<b>PASS</b> (unsteady)");
  // Accepted, then written over: what it wrote is not what was left.
  if (p.decision == Decision::Replaced && p.replacedBy)
    decision = QStringLiteral("accepted, then <b>replaced</b> by %1 of %2: not left")
                   .arg(esc(adjustmentText(*p.replacedBy)), utcText(p.replacedBy->start));
  // The average is shown with the flow decimals held in the point's result, while the standard
  // deviation is cut to four significant digits: 0.0123456 prints as 0.01235. Each figure that is
  // absent becomes a dash on its own, without affecting its neighbours.
  return row({point, number(p.nominal), window, esc(p.tolerance), p.readings ? QString::number(*p.readings) : kMissing,
              p.mean ? quantities::flow(*p.mean, p.flowDecimals) : kMissing, significant(p.stdDev, 4), error, written(p.xWritten), written(p.yWritten),
              decision});
}

QString points(const store::SessionRecord& s) {
  const std::array<PointResult, 10> results = pointResults(s);
  // The units are stated once above the table instead of in each cell, and the whole paragraph is
  // dropped if no point has any.
  QString units;
  for (const PointResult& p : results)
    if (!p.units.isEmpty()) units = p.units;
  QString html = heading(QStringLiteral("Results at each point"));
  if (!units.isEmpty())
    html += QStringLiteral("<p>Flows in %1; set-flow deviation: the average flow set less the nominal, in % of full "
                           "scale.</p>")
                .arg(esc(units));
  QString rows =
      row({QStringLiteral("Point"), QStringLiteral("Nominal"), QStringLiteral("Flow window"), QStringLiteral("Tol."),
           QStringLiteral("N"), QStringLiteral("Average"), QStringLiteral("s"),
           QStringLiteral("Set-flow deviation, % FS"),
           QStringLiteral("X bits"), QStringLiteral("Y bits"), QStringLiteral("In window")},
          QStringLiteral("th"));
  for (const PointResult& p : results) rows += pointRow(p);
  return html + table(rows);
}

// Each Restore of the session: when, from which recorded snapshot, which
// registers it wrote and what they held when read back.
QString restores(const store::SessionRecord& s) {
  QString rows;
  for (const store::OperationRecord& op : s.operations) {
    if (op.kind != core::journal::Operation::Restore) continue;
    QStringList regs;
    for (const auto& rb : op.readBacks) {
      // An entry with no sent text wrote nothing, so it does not belong in the list of registers
      // written.
      if (rb.sent.isEmpty()) continue;
      // The comparison ignores blanks at either end, so a value padded by the transmitter still
      // counts as held. A different value is printed as read, and a register that was never read
      // back says so rather than being taken as held.
      const QString held = rb.held ? (rb.held->trimmed() == rb.sent.trimmed() ? QStringLiteral("held")
                                                                               : QStringLiteral("holds ") + esc(*rb.held))
                                   : QStringLiteral("not read back");
      regs << QStringLiteral("%1 = %2 (%3)").arg(comms::tx::RegisterNumber(rb.reg), esc(rb.sent), held);
    }
    // No outcome at all means the operation's end was never recorded, so this test must come
    // before the outcome is dereferenced. Outcomes not named here fall through to "stopped".
    const QString outcome = !op.outcome                                    ? QStringLiteral("interrupted")
                            : *op.outcome == core::journal::Outcome::Completed    ? QStringLiteral("completed")
                            : *op.outcome == core::journal::Outcome::Refused      ? QStringLiteral("nothing written")
                            : *op.outcome == core::journal::Outcome::WriteNotKept ? QStringLiteral("a write not kept")
                                                                            : QStringLiteral("stopped");
    rows += row({utcText(op.start), op.note.isEmpty() ? kMissing : esc(op.note),
                 regs.isEmpty() ? QStringLiteral("none") : regs.join(QStringLiteral(", ")), outcome});
  }
  // A session without restores gets no section at all, not an empty table under a heading.
  if (rows.isEmpty()) return QString();
  return heading(QStringLiteral("Restores")) +
         QStringLiteral("<p>Recorded values written back into the transmitter during the session; the "
                        "as-left table below includes them.</p>") +
         table(row({QStringLiteral("When"), QStringLiteral("Recorded snapshot"), QStringLiteral("Registers written"),
                    QStringLiteral("Outcome")},
                   QStringLiteral("th")) +
               rows);
}

// Lays out one linearisation table as four rows by register kind, with a column for each point.
// The written flags mark cells with an asterisk; the as-found call leaves them at their default,
// so nothing is marked there.
QString linearTable(const QString& caption, const SettingsText& text, const LinearTable::Entries<bool>& written = {}) {
  QString rows = row({QStringLiteral("<b>%1</b>").arg(caption), QStringLiteral("20 %"), QStringLiteral("40 %"),
                      QStringLiteral("60 %"), QStringLiteral("80 %"), QStringLiteral("100 %")},
                     QStringLiteral("th"));
  // A row of the table: the registers of one kind, point by point.
  const char* names[4] = {"Positive X", "Positive Y", "Negative X", "Negative Y"};
  // The table entries run through the positive points first and then the negative ones, so the
  // negative rows start kPoints further on.
  const int firstRow[4] = {0, 0, LinearTable::kPoints, LinearTable::kPoints};
  for (int r = 0; r < 4; ++r) {
    // Odd rows take Y registers and even rows X registers. For r = 3 and k = 1 this is the Y
    // register of entry kPoints + 1, the negative point in the 40 % column.
    auto reg = [&](int k) {
      return r % 2 ? LinearTable::yRegister(firstRow[r] + k) : LinearTable::xRegister(firstRow[r] + k);
    };
    QStringList cells{
        QStringLiteral("%1 (%2..%3)").arg(QLatin1String(names[r])).arg(reg(0)).arg(reg(LinearTable::kPoints - 1))};
    for (int k = 0; k < LinearTable::kPoints; ++k) {
      // Texts and flags are stored by the register's index in the table, not by row and column, so
      // the register number is translated back before either is looked up.
      const auto i = size_t(LinearTable::indexOf(reg(k)));
      cells << esc(text.tableText[i]) + (written[i] ? QStringLiteral(" *") : QString());
    }
    rows += row(cells);
  }
  return table(rows);
}

QString linearisation(const store::SessionRecord& s, const Lookups& lookups) {
  const SettingsText found = s.asFound ? describeSettings(*s.asFound, lookups) : SettingsText{};
  const LeftTable left = describeAsLeft(s, lookups);
  QString html = heading(QStringLiteral("Linearisation table")) + linearTable(QStringLiteral("As found"), found) +
                 QStringLiteral("<p></p>") + linearTable(QStringLiteral("As left"), left.text, left.written);
  // The footnote is printed only when at least one cell carries the asterisk it explains.
  if (std::find(left.written.begin(), left.written.end(), true) != left.written.end())
    html += QStringLiteral("<p>* written in this session and not read back since.</p>");
  // Only a placeholder goes into the text here; the curve itself is drawn by the plot object that
  // renderCertificate installs in the document.
  return html + QStringLiteral("<p align=\"center\">%1</p>").arg(kPlotPlaceholder);
}

QString signOff(const store::SessionRecord& s, const CertificateIssue& issue) {
  const store::SessionInfo& info = s.info;
  QString html = heading(QStringLiteral("Calibrated by"));
  // Two versions appear on purpose: the one stored with the session, which made the record, and
  // the one issuing this certificate. They differ when an old session is printed after an update.
  html +=
      table(row({QStringLiteral("<b>Technician</b>"), esc(info.identity.technician)}) +
            row({QStringLiteral("<b>Recorded with</b>"),
                 QStringLiteral("%1 %2 on %3").arg(esc(issue.program), esc(info.version), esc(info.host))}) +
            row({QStringLiteral("<b>Issued with</b>"), esc(issue.program) + QLatin1Char(' ') + esc(issue.version)}) +
            row({QStringLiteral("<b>Session</b>"), esc(info.uid)}));
  html += QStringLiteral(
      "<p></p><p>Signature: ________________________________ &nbsp;&nbsp;&nbsp; "
      "Date: ________________</p>");
  return html;
}

QString notes(const store::SessionRecord& s) {
  // The warnings appear only when they apply, but the line explaining the dash is always added, so
  // the list is never empty.
  QStringList lines;
  if (s.info.interrupted) lines << QStringLiteral("The session was interrupted before it ended.");
  if (s.info.incomplete)
    lines << QStringLiteral("The record of this session is incomplete: the store failed during it.");
  if (!s.asFound)
    lines << QStringLiteral("No full read of the transmitter was recorded: the as-found data is missing.");
  lines << QStringLiteral("%1 marks a value the record does not hold.").arg(kMissing);
  return QStringLiteral("<p><i>%1</i></p>").arg(lines.join(QStringLiteral("<br/>")));
}

}  // namespace

// Puts the sections together in printed order. Sections with nothing to report, such as restores,
// return an empty string and leave no gap. The same text is hashed by certificateContent, so
// changing wording, order or markup here makes an unchanged session count as new content, and its
// next issue takes a new number.
QString certificateHtml(const store::SessionRecord& s, const CertificateIssue& issue, const Lookups& lookups) {
  return QStringLiteral("<html><body style=\"font-size: 9pt;\">") + certificate::laboratory(s) + title(s, issue) +
         certificate::draftBanner(s) + certificate::customerAndConditions(s) + instrument(s, lookups) + reference(s) +
         certificate::referenceTraceability(s) + points(s) + certificate::resultsWithUncertainty(s) +
         certificate::conformity(s) + restores(s) + certificate::verificationResults(s) + certificate::seriesResults(s) + linearisation(s, lookups) +
         signOff(s, issue) +
         certificate::signatures(s) + notes(s) +
         certificate::budgetAnnex(s) + certificate::closing() + QStringLiteral("</body></html>");
}

}  // namespace record::report
