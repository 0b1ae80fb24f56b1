/*
 * Builds the HTML section that tells how far the transmitter's indication was from the reference
 * at each point: a heading, a fixed explanation, the as-found sentence if there is one, a table,
 * and a centred placeholder for the error plot. The table follows kVerifiedRows; for each row the
 * latest verification as found and as left is looked up, and cells() turns either into three
 * cells. No error is computed from readings here: the figures come from the stored results and the
 * decisions from verificationStatement().
 */
#include "record/report/CertificateVerification.h"

#include "record/report/CertificateMarkup.h"
#include "record/report/ErrorPlot.h"
#include "record/report/PointResults.h"
#include "record/report/Quantities.h"
#include "record/report/VerificationBudget.h"
#include "record/report/VerificationStage.h"
#include "record/store/Verification.h"

namespace record::report::certificate {

using comms::tx::LinearTable;

namespace {

using namespace markup;

// Error, permissible error and decision of one run (the statement of
// conformity's); a stage no run verified says so.
QStringList cells(const store::VerificationRun* run, const store::SessionInfo& info) {
  // Three cells come back here too, so a row keeps its seven columns when just one of the two
  // stages was verified.
  if (!run) return {quantities::kNotVerified, kMissing, kMissing};
  // A run passed in must carry a result, since it is read without a check.
  const store::VerificationResult& r = *run->result;
  const std::optional<ErrorStatement> e = verificationStatement(*run, info);
  QString decision = kMissing;
  // The cell ends in one of three ways: the decision in bold, the escaped reason why there is
  // none, or the missing mark when there is no statement at all.
  if (e && e->decision) decision = QStringLiteral("<b>%1</b>").arg(metrology::conformityText(*e->decision));
  else if (e) decision = QStringLiteral("no decision: ") + e->noDecision.toHtmlEscaped();
  return {quantities::percentFs(r.errorFs), QStringLiteral("\u00b1") + common::num::General(r.mpe), decision};
}

}  // namespace

QString verificationResults(const store::SessionRecord& s) {
  QString html = heading(QStringLiteral("Error of the transmitter at each point"));
  html += QStringLiteral(
      "<p>The VKR7K4 has no output reading of its own: its indicated flow is computed from its measurement (the X "
      "bits of \"!M\") through the linearisation table it held at the time (registers 43 to 62), and compared with "
      "the reference meter's flow, reading by reading. Error = indicated \u2212 reference, the mean of the readings, "
      "in % of full scale; at the zero (the flow at rest) the zero deviation. <i>As found</i>: verified before the session's first adjustment (a zero, a write of the "
      "table or of a setting, a preset, a reset or a restore: anything sent that changes what the transmitter "
      "indicates); <i>as left</i>: after the last one; <i>intermediate</i>: in between, not stated here. The "
      "decision against the permissible error (MPE) is the statement of conformity's, under the decision rule "
      "stated with the results.</p>");
  if (const QString found = asFoundStatement(s); !found.isEmpty())
    html += QStringLiteral("<p><b>%1</b></p>").arg(found.toHtmlEscaped());
  QString rows = row({QStringLiteral("Point"), QStringLiteral("As found<br/>error % FS"), QStringLiteral("MPE % FS"),
                      QStringLiteral("Decision"), QStringLiteral("As left<br/>error % FS"), QStringLiteral("MPE % FS"),
                      QStringLiteral("Decision")},
                     QStringLiteral("th"));
  for (const int r : kVerifiedRows) {
    const int percent = LinearTable::rowPercent(r);
    // The plus sign is added by hand because a number prints only its minus: 60 gives "+60 %", -60
    // gives "-60 %".
    const QString point = r == LinearTable::kZeroRow
                              ? QStringLiteral("zero")
                              : (percent > 0 ? QStringLiteral("+%1 %") : QStringLiteral("%1 %")).arg(percent);
    const store::VerificationRun* found = latestVerification(s, r, false);
    const store::VerificationRun* left = latestVerification(s, r, true);
    // Only a point with neither stage takes the single cell across the six figure columns; with
    // one stage known, cells() marks the other half.
    if (!found && !left) {
      // The zero is verified by choice: left out when it was not.
      if (r != LinearTable::kZeroRow)
        rows += QStringLiteral("<tr><td>%1</td><td colspan=\"6\">%2</td></tr>").arg(point, quantities::kNotVerified);
      continue;
    }
    rows += row(QStringList{point} + cells(found, s.info) + cells(left, s.info));
  }
  return html + table(rows) + QStringLiteral("<p align=\"center\">%1</p>").arg(kErrorPlotPlaceholder);
}

}  // namespace record::report::certificate
