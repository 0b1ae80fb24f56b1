/*
 * Builds the certificate's statements as HTML fragments from one session record: the laboratory,
 * the conditions, the reference's traceability, the uncertainties, the decisions, the signatures
 * and the budgets. Each function in the certificate namespace returns its own fragment and leaves
 * the record as it is; the caller joins them. An approval holds as long as no operation is later
 * than it, and that one test feeds both the draft reasons and the signature table. The results,
 * the decisions and the annex draw on the same point results, and Coverages gathers the k and
 * degrees of freedom that the printed uncertainties were expanded with.
 */
#include "record/report/CertificateStatements.h"

#include <algorithm>
#include <cmath>

#include "metrology/Conformity.h"
#include "record/report/CertificateMarkup.h"
#include "record/report/PointResults.h"
#include "record/report/Quantities.h"
#include "record/report/RunBudget.h"
#include "record/report/SeriesResults.h"
#include "record/report/VerificationBudget.h"

namespace record::report {

using comms::tx::LinearTable;

using namespace markup;
using metrology::Budget;
using metrology::Component;

namespace {

// The time of the session's last recorded step: a signature given before
// it signed a record that has changed since.
QDateTime lastActivity(const store::SessionRecord& s) {
  // Stays invalid when the session has no operations, which approvalCurrent() takes to mean that
  // nothing can have outdated a signature.
  QDateTime last;
  for (const store::OperationRecord& op : s.operations) {
    // An operation without an end counts from its start, so one that was begun after a signature
    // already outdates it.
    const QDateTime t = op.end.value_or(op.start);
    if (!last.isValid() || t > last) last = t;
  }
  return last;
}

bool approved(const store::SessionRecord& s) {
  // One current approval is enough. A signature as reviewer does not count, nor does an approval
  // that a later operation has overtaken.
  for (const store::Approval& a : s.approvals)
    if (a.role == store::Approval::Role::Approved && approvalCurrent(s, a)) return true;
  return false;
}

// The qualified name reaches the function that takes the session's info; unqualified, the lookup
// would stop at this one, which takes the whole session.
bool referenceOverdue(const store::SessionRecord& s) { return report::referenceOverdue(s.info); }

QStringList referenceMissing(const store::SessionRecord& s) {
  // The meter's serial number and due date belong to the session's identity, not to the reference
  // data, but are needed for the same check, so they are passed along.
  return store::missingReferenceData(s.info.reference, s.info.identity.meterSerial, s.info.identity.meterDue);
}

QString rowName(int row) {
  // The zero row is named before rowPercent() is asked, so that it reads as the zero and not as a
  // percentage.
  return row == LinearTable::kZeroRow ? QStringLiteral("zero") : pointName(LinearTable::rowPercent(row));
}

using quantities::budgetFigure;
using quantities::coverageFactor;
using quantities::degreesOfFreedom;
using quantities::uncertainty;

// Which Us of a table share a coverage factor and degrees of freedom: one
// sentence each, naming them, so that no sentence speaks for a k it does
// not have.
class Coverages {
 public:
  void add(const QString& what, const Budget& b) {
    // A budget without a coverage factor or effective degrees of freedom has nothing to put into a
    // sentence, so it is passed over.
    if (!b.k || !b.dofEff) return;
    // The key is made of the printed texts, not the raw numbers: two budgets whose k and degrees
    // of freedom print alike share a sentence, even if they differ in digits the reader never
    // sees.
    const QString key = coverageFactor(*b.k) + QLatin1Char('/') + degreesOfFreedom(*b.dofEff);
    for (Entry& e : entries_)
      if (e.key == key) {
        e.what << what;
        return;
      }
    // The first budget with a key supplies the k and degrees of freedom for its sentence. Entries
    // are appended, so the sentences follow the order in which the rows were added.
    entries_.push_back({key, *b.k, *b.dofEff, {what}});
  }
  QString html() const {
    QStringList out;
    for (const Entry& e : entries_) {
      // Infinite degrees of freedom, or more than kDofBound, are worded as a normal distribution.
      // Others name the t-distribution with their number.
      const QString coverage =
          std::isinf(e.nu) || e.nu > quantities::kDofBound
              ? QStringLiteral("which for a normal distribution corresponds to a coverage probability of "
                               "approximately 95 %")
              : QStringLiteral("which for a t-distribution with \u03bd<sub>eff</sub> = %1 effective degrees of "
                               "freedom corresponds to a coverage probability of approximately 95 %")
                    .arg(degreesOfFreedom(e.nu));
      out << QStringLiteral("The reported expanded uncertainty of %1 is the standard uncertainty multiplied by the "
                            "coverage factor k = %2, %3.")
                 .arg(e.what.join(QStringLiteral(", ")), coverageFactor(e.k), coverage);
    }
    // Without entries the result is empty, so a caller can append it unconditionally and gets no
    // empty paragraph.
    return out.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(out.join(QLatin1Char(' ')));
  }

 private:
  // The texts in what are the names of the results that share this k and nu, joined with commas in
  // the sentence.
  struct Entry {
    QString key;
    double k;
    double nu;
    QStringList what;
  };
  std::vector<Entry> entries_;
};

// A U with the k and nu_eff it was expanded with, in one cell.
QString expandedCell(double expanded, const Budget& b) {
  // The budget must have both k and dofEff, as they are read without a check. The caller gets here
  // only with an expanded uncertainty in hand.
  return QStringLiteral("%1<br/>k = %2, \u03bd<sub>eff</sub> = %3").arg(uncertainty(expanded), coverageFactor(*b.k), degreesOfFreedom(*b.dofEff));
}

QString unitsOf(const store::SessionRecord& s) {
  // The first match that names its units speaks for the whole session. The result is empty when
  // none does, and callers choose their own wording for that.
  for (const store::OperationRecord& op : s.operations)
    if (op.match && !op.match->setup.units.isEmpty()) return op.match->setup.units;
  return QString();
}

QString optionalNumber(const std::optional<double>& v, const QString& unit) {
  // The test is whether a value was recorded, not whether it differs from zero: a temperature of 0
  // is printed as 0 with its unit, not as missing.
  return v ? QStringLiteral("%1 %2").arg(common::num::General(*v), unit) : kMissing;
}

}  // namespace

bool approvalCurrent(const store::SessionRecord& s, const store::Approval& a) {
  const QDateTime last = lastActivity(s);
  // A signature given at the very moment of the last operation still counts. If the last operation
  // ended at 10:00, an approval at 10:00 holds; once another operation ends at 10:05, the same
  // approval no longer does.
  return !last.isValid() || a.at >= last;
}

QStringList draftReasons(const store::SessionRecord& s) {
  // The checks are independent and all of them run, so the list names every reason at once. An
  // empty list means the certificate is not a draft; a new condition for validity belongs here,
  // and the banner then shows it.
  QStringList why;
  if (!approved(s)) why << QStringLiteral("it has not been approved since its last operation");
  if (const QStringList ref = referenceMissing(s); !ref.isEmpty())
    why << QStringLiteral("the reference's data is missing (%1)").arg(ref.join(QStringLiteral(", ")));
  if (referenceOverdue(s.info))
    why << QStringLiteral(
               "the reference meter was past its calibration due date (%1) on the day of calibration, so its "
               "traceability is not established")
               .arg(markup::date(s.info.identity.meterDue));
  if (const QStringList lab = store::missingLabData(s.info.lab); !lab.isEmpty())
    why << QStringLiteral("the lab's settings lack the %1").arg(lab.join(QStringLiteral(", ")));
  return why;
}

namespace certificate {

QString laboratory(const store::SessionRecord& s) {
  const store::LabSettings& lab = s.info.lab;
  QString address = lab.address.toHtmlEscaped();
  // The line breaks are put in after the escaping, or their tags would be printed as text.
  address.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
  // Both texts go into one call of arg(), which fills the places in a single pass: a per cent sign
  // followed by a digit in the laboratory's name is not mistaken for the place of the address.
  return QStringLiteral("<p align=\"center\"><b>%1</b><br/>%2</p>")
      .arg(esc(lab.name), address.isEmpty() ? kMissing : address);
}

QString draftBanner(const store::SessionRecord& s) {
  const QStringList why = draftReasons(s);
  if (why.isEmpty()) return QString();
  // The reasons are joined as plain text and escaped once here, so the texts in draftReasons()
  // must not carry markup of their own.
  return QStringLiteral(
             "<p align=\"center\" style=\"color: #b00000;\"><b>DRAFT \u2014 not valid as a calibration "
             "certificate:</b> %1.</p>")
      .arg(why.join(QStringLiteral("; ")).toHtmlEscaped());
}

QString customerAndConditions(const store::SessionRecord& s) {
  const store::Conditions& c = s.info.conditions;
  const store::LabSettings& lab = s.info.lab;
  QString method = esc(lab.procedure);
  // The revision is optional and is added only when there is one, so that the method does not end
  // in a bare word.
  if (!lab.revision.isEmpty()) method += QStringLiteral(", revision ") + lab.revision.toHtmlEscaped();
  QString html = heading(QStringLiteral("Customer, method and conditions"));
  // An empty field for deviations is worded as none recorded instead of being left to esc(),
  // because the reader needs a statement on this point either way.
  html += table(row({QStringLiteral("<b>Customer</b>"), esc(c.customer)}) +
                row({QStringLiteral("<b>Customer's contact</b>"), esc(c.contact)}) +
                row({QStringLiteral("<b>Date of receipt of the item</b>"), date(c.received)}) +
                row({QStringLiteral("<b>Condition of the item on receipt</b>"), esc(c.receipt)}) +
                row({QStringLiteral("<b>Method</b>"), method}) +
                row({QStringLiteral("<b>Deviations from the method</b>"),
                     c.deviations.isEmpty() ? QStringLiteral("none recorded") : esc(c.deviations)}) +
                row({QStringLiteral("<b>Place of calibration</b>"),
                     QStringLiteral("%1, on the rig %2").arg(esc(lab.name), esc(s.info.host))}) +
                row({QStringLiteral("<b>Ambient temperature</b>"), optionalNumber(c.temperatureC, QStringLiteral("\u00b0C"))}) +
                row({QStringLiteral("<b>Ambient pressure</b>"), optionalNumber(c.pressureKPa, QStringLiteral("kPa"))}) +
                row({QStringLiteral("<b>Relative humidity</b>"), optionalNumber(c.humidityPercent, QStringLiteral("%"))}));
  html += QStringLiteral(
      "<p>The transmitter's indication is computed from the X bits it measures through the linearisation "
      "table it holds; the reference meter's reading is the reference value.</p>");
  return html;
}

QString referenceTraceability(const store::SessionRecord& s) {
  const store::ReferenceData& r = s.info.reference;
  // The units end up inside a sentence and a formula, so a session without any gets a neutral
  // phrase where a dash would not read well.
  const QString units = unitsOf(s).isEmpty() ? QStringLiteral("flow units") : unitsOf(s).toHtmlEscaped();
  QString u = kMissing;
  // The reference's uncertainty has two parts, one in proportion to the reading and one fixed.
  // With one of them missing no figure is given, since the other alone would understate it.
  if (r.percentOfReading && r.offset)
    u = QStringLiteral("%1 % of reading + %2 %3")
            .arg(common::num::General(*r.percentOfReading), common::num::General(*r.offset), units);
  QString html = heading(QStringLiteral("Traceability of the reference"));
  html += table(row({QStringLiteral("<b>Reference's calibration certificate</b>"), esc(r.certificate)}) +
                row({QStringLiteral("<b>Calibrated on</b>"), date(r.calibrated)}) +
                row({QStringLiteral("<b>Expanded uncertainty of the reference</b>"), u}) +
                row({QStringLiteral("<b>Its coverage factor</b>"),
                     r.k ? QStringLiteral("k = ") + common::num::General(*r.k) : kMissing}) +
                row({QStringLiteral("<b>Drift allowance</b>"),
                     r.driftPercentPerYear
                         ? QStringLiteral("%1 % of reading a year").arg(common::num::General(*r.driftPercentPerYear))
                         : QStringLiteral("none stated")}));
  // What missing data costs depends on the rule: a guarded decision needs U and so cannot be
  // given, while simple acceptance compares the error alone. The claim of traceability is made
  // only when nothing is missing and the meter was not overdue.
  if (const QStringList missing = referenceMissing(s); !missing.isEmpty())
    html += QStringLiteral("<p><b>Missing:</b> %1. %2</p>")
                .arg(missing.join(QStringLiteral(", ")).toHtmlEscaped(),
                     s.info.lab.rule == metrology::DecisionRule::Guarded
                         ? QStringLiteral("No expanded uncertainty and no decision can be given.")
                         : QStringLiteral("No expanded uncertainty can be given; the decisions of simple acceptance "
                                          "rest on the error alone."));
  else if (!referenceOverdue(s))
    html += QStringLiteral(
        "<p>The reference is traceable to national standards through its calibration certificate named "
        "above.</p>");
  // This stands outside the chain above, so an overdue meter is reported even when reference data
  // is missing as well.
  if (referenceOverdue(s))
    html += QStringLiteral(
                "<p><b>The reference meter was past its calibration due date (%1) on the day of calibration:</b> "
                "its traceability is not established, no statement of conformity is given, and a drift "
                "allowance is taken only up to the due date.</p>")
                .arg(date(s.info.identity.meterDue));
  return html;
}

QString resultsWithUncertainty(const store::SessionRecord& s) {
  const metrology::DecisionRule rule = s.info.lab.rule;
  QString units = unitsOf(s);
  QString html = heading(QStringLiteral("Results with their uncertainty"));
  html += QStringLiteral(
      "<p>The last column of the results above, <i>In window</i> (PASS, FAIL), says whether the match's average "
      "flow lay in the "
      "point's flow window, and so whether the point was written: it decides the setting of the flow, not the "
      "transmitter's error, and is no statement of conformity; the statements of conformity follow the decision "
      "rule below.</p>");
  html += QStringLiteral(
              "<p>For each point matched: the flow the reference assigned to the X bits written (the mean of "
              "its readings, in %1), the Y bits written for it, and the expanded uncertainty U of that flow; "
              "in % of full scale beside it.</p>")
              .arg(esc(units));
  QString rows = row({QStringLiteral("Point"), QStringLiteral("Reference flow"), QStringLiteral("Y bits"),
                      QStringLiteral("U"), QStringLiteral("U %FS"), QStringLiteral("k"), QStringLiteral("\u03bd<sub>eff</sub>"),
                      QStringLiteral("Statement of conformity")},
                     QStringLiteral("th"));
  // Filled row by row below and printed after the table, so that each U in the table has its
  // coverage factor explained.
  Coverages coverages;
  const auto results = pointResults(s);
  for (int r = 0; r < 10; ++r) {
    const PointResult& p = results[size_t(r)];
    // A budget is asked for only when the point was written; for other outcomes there is no flow
    // assigned to X bits whose uncertainty could be stated.
    const auto b = p.decision == Decision::Pass ? pointBudget(s, r) : std::nullopt;
    if (!b) {
      rows += row({pointName(p.percent), kMissing, kMissing, kMissing, kMissing, kMissing, kMissing,
                   p.decision == Decision::NotMatched ? QStringLiteral("no run") : QStringLiteral("nothing written")});
      continue;
    }
    const Budget& budget = b->budget;
    const QString y = p.yWritten ? esc(p.yWritten->value) : kMissing;
    // The verification is looked up just to point the reader to the section on conformity; its
    // figures do not enter this table.
    const PointConformity verified = pointConformity(s, r);
    // Matching sets the flow into its window and writes the point: it
    // says nothing of the transmitter's error, whatever the rule.
    const QString conformity = verified.asFoundRun || verified.asLeftRun
                                   ? QStringLiteral("see the statements of conformity")
                                   : QStringLiteral("none: the point was matched, not verified");
    // An expanded uncertainty is taken to come with k and dofEff, which are read without a check.
    // Without it, the row still shows the flow and the Y bits, with dashes for the four
    // uncertainty cells.
    if (budget.expanded) {
      coverages.add(QStringLiteral("the %1 point as matched").arg(pointName(p.percent)), budget);
      rows += row({pointName(p.percent), p.mean ? quantities::flow(*p.mean, p.flowDecimals) : kMissing, y,
                   uncertainty(*budget.expanded),
                   b->expandedPercentFs ? uncertainty(*b->expandedPercentFs) : kMissing,
                   coverageFactor(*budget.k), degreesOfFreedom(*budget.dofEff), conformity});
    } else {
      rows += row({pointName(p.percent), p.mean ? quantities::flow(*p.mean, p.flowDecimals) : kMissing, y, kMissing, kMissing, kMissing, kMissing, conformity});
    }
  }
  html += table(rows);
  QStringList targets;
  // The conditions are nested so that a run is looked up only for a point that passed, and a point
  // without a target or a run adds nothing. The paragraph is left out when no point had a target.
  for (const PointResult& p : results)
    if (const store::OperationRecord* op = p.decision == Decision::Pass ? resultRun(s, p.row) : nullptr)
      if (const auto t = targetOutcome(*op->match, s.info))
        targets << QStringLiteral("%1: %2.").arg(pointName(p.percent), targetText(*t).toHtmlEscaped());
  if (!targets.isEmpty())
    html += QStringLiteral("<p>Readings taken for a target expanded uncertainty: %1</p>").arg(targets.join(u' '));
  html += coverages.html();
  html += QStringLiteral(
      "<p>Each U is stated with its own coverage factor k and effective degrees of freedom \u03bd<sub>eff</sub>. "
      "The standard uncertainty has been determined in accordance with the GUM (JCGM 100:2008); k is Student's t "
      "for the effective degrees of freedom (Welch\u2013Satterthwaite) and a coverage probability of 95.45 %. "
      "The budgets are in the annex.</p>");
  // The rule's text is inserted first and the TUR limit second. Both come from the metrology code
  // that defines them, so the printed rule and limit follow a change there.
  html += QStringLiteral("<p>%1 TUR = permissible error / U; a TUR below %2 is flagged.</p>")
              .arg(metrology::ruleStatement(rule).toHtmlEscaped())
              .arg(metrology::kMinimumTur);
  return html;
}

QString conformity(const store::SessionRecord& s) {
  QString html = heading(QStringLiteral("Statements of conformity"));
  html += QStringLiteral(
      "<p>At each point verified, the transmitter's error (indicated \u2212 reference, in % of full scale) as "
      "found and as left, its expanded uncertainty U, the decision under the rule stated above against the "
      "permissible error (MPE), and the test uncertainty ratio TUR = MPE / U.</p>");
  html += QStringLiteral("<p>The permissible error is %1.</p>")
              .arg(store::mpeSourceText(s.info.conditions.mpeSource).toHtmlEscaped());
  QString rows = row({QStringLiteral("Point"), QStringLiteral("MPE %FS"), QStringLiteral("As found error"),
                      QStringLiteral("U"), QStringLiteral("Decision"), QStringLiteral("TUR"),
                      QStringLiteral("As left error"), QStringLiteral("U"), QStringLiteral("Decision"),
                      QStringLiteral("TUR")},
                     QStringLiteral("th"));
  // Gives the four cells for one stage: error, U, decision and TUR. Each way out returns exactly
  // four, since two such groups follow the point and the MPE to fill the ten columns of the head.
  const auto cells = [&](const std::optional<ErrorStatement>& e, bool verified) -> QStringList {
    // The run decides this case, not the statement: a stage without a run was not verified,
    // whereas a run without a statement was verified but gave no result.
    if (!verified) return {quantities::kNotVerified, kMissing, kMissing, kMissing};
    if (!e) return {QStringLiteral("no result"), kMissing, kMissing, kMissing};
    const QString error = quantities::percentFs(e->errorFs);
    const QString decision = e->decision ? QStringLiteral("<b>%1</b>").arg(metrology::conformityText(*e->decision))
                                         : QStringLiteral("no decision: ") + e->noDecision.toHtmlEscaped();
    // The error and the decision are kept without U, because simple acceptance can decide on the
    // error alone. The TUR is MPE / U and so is missing along with it.
    if (!e->expandedFs) return {error, kMissing, decision, kMissing};
    QString tur = e->tur ? QString::number(*e->tur, 'f', 1) : kMissing;
    if (e->lowTur) tur = QStringLiteral("<b>%1 (below %2)</b>").arg(tur).arg(metrology::kMinimumTur);
    return {error, expandedCell(*e->expandedFs, e->budget), decision, tur};
  };
  bool any = false;
  Coverages coverages;
  for (const int r : kVerifiedRows) {
    const PointConformity p = pointConformity(s, r);
    // With this check passed at least one run exists, so equal pointers below mean one run serving
    // both stages, and the run chosen for the MPE is never null.
    if (!p.asFoundRun && !p.asLeftRun) continue;
    any = true;
    const QString name = rowName(r);
    const bool same = p.asFoundRun == p.asLeftRun;
    // When one run serves both stages its budget is added once, under a joint name; otherwise the
    // coverage sentence would name the same U twice.
    if (p.asFound && p.asFound->expandedFs)
      coverages.add(QStringLiteral("the %1 point %2").arg(name, same ? QStringLiteral("as found and as left")
                                                                   : QStringLiteral("as found")),
                    p.asFound->budget);
    if (p.asLeft && p.asLeft->expandedFs && !same)
      coverages.add(QStringLiteral("the %1 point as left").arg(name), p.asLeft->budget);
    // The row has one MPE column for both stages: it is taken from the as-left run, or from the
    // as-found run when there is no other.
    const store::VerificationRun* run = p.asLeftRun ? p.asLeftRun : p.asFoundRun;
    QStringList line{name, common::num::General(run->setup.mpe)};
    line << cells(p.asFound, p.asFoundRun != nullptr) << cells(p.asLeft, p.asLeftRun != nullptr);
    rows += row(line);
  }
  // The heading and the explanation remain, but the table is replaced by a sentence, so the
  // certificate says outright that nothing was verified.
  if (!any) return html + QStringLiteral("<p>No point was verified: there is no statement of conformity.</p>");
  return html + table(rows) + coverages.html();
}

QString signatures(const store::SessionRecord& s) {
  QString html = heading(QStringLiteral("Review and approval"));
  if (s.approvals.empty()) return html + QStringLiteral("<p><b>Not reviewed and not approved.</b></p>");
  QString rows = row({QStringLiteral("Signature"), QStringLiteral("Name"), QStringLiteral("Date and time (UTC)"),
                      QStringLiteral("Meaning"), QStringLiteral("Authenticated as")},
                     QStringLiteral("th"));
  for (const store::Approval& a : s.approvals) {
    QString role =
        a.role == store::Approval::Role::Approved ? QStringLiteral("<b>Approved</b>") : QStringLiteral("Reviewed");
    // An outdated signature stays in the table and is marked, so the record of who signed is kept
    // while its loss of effect is plain to see.
    if (!approvalCurrent(s, a)) role += QStringLiteral(" (before later operations: no longer valid)");
    rows += row({role, esc(a.person), esc(a.at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"))), esc(a.meaning),
                 a.authenticatedAs ? esc(*a.authenticatedAs) : QStringLiteral("not authenticated")});
  }
  html += table(rows);
  // This uses the same test as the draft reasons, so it also appears when the table holds
  // approvals but later operations have overtaken them all.
  if (!approved(s)) html += QStringLiteral("<p><b>Not approved.</b></p>");
  return html;
}

QString budgetAnnex(const store::SessionRecord& s) {
  QString html = QStringLiteral("<h2>Annex: uncertainty budgets</h2>");
  const QString units = esc(unitsOf(s));
  bool any = false;
  // Every budget goes through this one function, matched, verified or from a series, so all the
  // annex tables look alike. It also sets the flag that keeps the closing sentence about missing
  // budgets away.
  const auto add = [&](const QString& title, const Budget& budget) {
    any = true;
    html += heading(title);
    QString rows = row({QStringLiteral("Component"), QStringLiteral("Value"), QStringLiteral("Distribution"),
                        QStringLiteral("Divisor"), QStringLiteral("c<sub>i</sub>"),
                        QStringLiteral("u<sub>i</sub>"), QStringLiteral("\u03bd<sub>i</sub>")},
                       QStringLiteral("th"));
    for (const Component& c : budget.components)
      rows += row({c.name.toHtmlEscaped(), budgetFigure(c.value), metrology::distributionText(c.distribution),
                   budgetFigure(c.divisor), common::num::General(c.sensitivity), budgetFigure(c.standard()), degreesOfFreedom(c.dof)});
    // The total rows follow the seven columns of the head, with blanks where a total has no
    // figure. A budget that was combined but not expanded shows the first total without the
    // second; a combined one must have dofEff.
    if (budget.combined)
      rows += row({QStringLiteral("<b>Combined standard uncertainty u<sub>c</sub></b>"), QString(), QString(),
                   QString(), QString(), budgetFigure(*budget.combined), degreesOfFreedom(*budget.dofEff)});
    if (budget.expanded)
      rows += row({QStringLiteral("<b>Expanded uncertainty U = k u<sub>c</sub></b>"), QString(),
                   QStringLiteral("k = %1").arg(coverageFactor(*budget.k)), QString(), QString(),
                   QStringLiteral("<b>%1</b>").arg(uncertainty(*budget.expanded)), QString()});
    html += table(rows);
    QStringList notes;
    // The notes are escaped one by one before being joined, so that the break tags between them
    // stay markup.
    for (const QString& n : budget.notes) notes << n.toHtmlEscaped();
    if (!notes.isEmpty()) html += QStringLiteral("<p><i>%1</i></p>").arg(notes.join(QStringLiteral("<br/>")));
  };
  const auto results = pointResults(s);
  // One pass per table row keeps a point's budgets together: the match first, then the
  // verification as found, then as left.
  for (int r = 0; r < 10; ++r) {
    const QString point = pointName(LinearTable::rowPercent(r));
    if (results[size_t(r)].decision == Decision::Pass)
      if (const auto b = pointBudget(s, r))
        add(QStringLiteral("Point %1, matched: the reference flow assigned to the X bits written, in %2").arg(point, units),
            b->budget);
    const PointConformity p = pointConformity(s, r);
    // A run that serves both stages is skipped here and printed once by the next block, whose
    // title then names both.
    if (p.asFound && p.asFoundRun != p.asLeftRun)
      add(QStringLiteral("Point %1, as found: the error (indicated \u2212 reference), in %2").arg(point, units),
          p.asFound->budget);
    if (p.asLeft)
      add(QStringLiteral("Point %1, %2: the error (indicated \u2212 reference), in %3")
              .arg(point, p.asFoundRun == p.asLeftRun ? QStringLiteral("as found and as left") : QStringLiteral("as left"),
                   units),
          p.asLeft->budget);
  }
  const std::vector<SessionSeries> series = sessionSeries(s);
  const SessionSeries* seriesFound = latestSeries(series, false);
  const SessionSeries* seriesLeft = latestSeries(series, true);
  // A null entry stands for a stage without a series, or for an as-left series that is the
  // as-found one again, so that no series is printed twice.
  for (const SessionSeries* ser : {seriesFound, seriesLeft == seriesFound ? nullptr : seriesLeft}) {
    if (!ser) continue;
    // A point without an error statement has no budget to show and is passed over.
    for (const SeriesPoint& p : ser->points)
      if (p.statement)
        add(QStringLiteral("Point %1, series %2 (%3): the mean error of its approaches, in %4")
                .arg(pointName(p.percent))
                .arg(ser->number)
                .arg(stageText(ser->stage), units),
            p.statement->budget);
  }
  if (!any) html += QStringLiteral("<p>No point was written or verified: there is no budget.</p>");
  // This summary is fixed text and is printed even when there are no budgets. It describes how the
  // components are formed, so a change to the budget calculations has to be carried over here by
  // hand.
  html += QStringLiteral(
      "<p>Matched points: one X bit is worth the run's mean flow over its mean X bits; the pairs' differences "
      "are each reading's X bits at that worth less the reference's flow. Verified points: one X bit is taken "
      "through the table the indication was computed with, at the run's mean X bits; the reference enters "
      "the error with c = \u22121. The transmitter's resolution is half an X bit, the reference's half its last "
      "digit, each the half-width of a rectangular distribution. The repeatability is a Type A term from two "
      "readings on (\u03bd = N \u2212 1); a single reading gives no expanded uncertainty.</p>");
  return html;
}

QString closing() {
  // The last sentence marks the end of the certificate, so this fragment has to come after all the
  // others, the annex included.
  return QStringLiteral(
      "<p>The results relate only to the item calibrated. This certificate shall not be reproduced except in "
      "full without the written approval of the laboratory.</p>"
      "<p align=\"center\"><b>\u2014 End of certificate \u2014</b></p>");
}

}  // namespace certificate

}  // namespace record::report
