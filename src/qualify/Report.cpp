/*
 * Builds the qualification's result as one HTML string, lays it out with QTextDocument and paints
 * it to a PDF. The HTML holds a summary, a matrix with one row per result, a detail table per
 * result and a signing page; small helpers make its cells and rows. Text from the run is escaped
 * where it is put into the HTML, while verdicts and rows travel as finished markup. The PDF is
 * made in memory, and the target path is touched only after the drawing has succeeded.
 */
#include "qualify/Report.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "common/HiddenCharacters.h"
#include "common/WholeFile.h"
#include "record/report/PagedDocument.h"

namespace qualify {

namespace {

// A control or direction character (an instrument's junk in an observation)
// prints as its code, so that the page and its text layer say the same.
QString esc(const QString& s) { return common::text::withVisibleCodes(s, true).toHtmlEscaped(); }
QString esc(const char* s) { return QString::fromUtf8(s).toHtmlEscaped(); }

// The result is markup, so callers insert it as it is; passing it through esc would print the
// tags. A verdict that is neither Pass nor Fail comes out grey.
QString verdictCell(Verdict v) {
  const char* colour = v == Verdict::Pass ? "#006000" : v == Verdict::Fail ? "#b00000" : "#505050";
  return QStringLiteral("<b style=\"color:%1\">%2</b>").arg(QLatin1String(colour), verdictText(v));
}

QString partTitle(Part p) {
  switch (p) {
    case Part::Installation:
      return QStringLiteral("Installation");
    case Part::SimulatedRig:
      return QStringLiteral("Operations on the simulated rig (vkr-sim, through the program's serial ports, record and "
                            "reports)");
    case Part::RealInstruments:
      return QStringLiteral("On the lab's own instruments: read only");
  }
  return QString();
}

// Escapes the label but not html: the caller must have escaped the value already. Both go in with
// one arg call, so a "%1" inside the value is left as text and not replaced.
QString row(const QString& label, const QString& html) {
  return QStringLiteral("<tr><td width=\"22%\"><b>%1</b></td><td>%2</td></tr>").arg(esc(label), html);
}

// Converted to UTC first, since the format's quoted 'UTC' is fixed text that would otherwise label
// a local time.
QString when(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")); }

}  // namespace

QString verdictText(Verdict v) {
  switch (v) {
    case Verdict::Pass:
      return QStringLiteral("PASS");
    case Verdict::Fail:
      return QStringLiteral("FAIL");
    case Verdict::NotApplicable:
      return QStringLiteral("N/A");
  }
  return QString();
}

QString reportHtml(const Qualification& q) {
  const QString table = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">");
  QString h;
  h += QStringLiteral("<h1>Operational qualification</h1><p>Vkr7K4 Flow Matching Utility %1, check list %2</p>")
           .arg(esc(q.version), esc(q.listVersion));
  // One value decides the summary's colour and wording here and the fitness sentence on the
  // signing page, so the two cannot disagree.
  const bool passed = q.passed();
  // The first arg call fills %1 and %2 together; each later call fills the lowest number left, so
  // the calls must keep the order passed, failed, not applicable, total. With 17, 1 and 2 that
  // reads "17 passed, 1 failed, 2 not applicable of 20 checks".
  QString summary = QStringLiteral("<b style=\"color:%1\">%2</b>: %3 passed, %4 failed, %5 not applicable of %6 checks")
                        .arg(passed ? QStringLiteral("#006000") : QStringLiteral("#b00000"),
                             passed ? QStringLiteral("EVERY CHECK PASSED") : QStringLiteral("NOT QUALIFIED"))
                        .arg(q.count(Verdict::Pass))
                        .arg(q.count(Verdict::Fail))
                        .arg(q.count(Verdict::NotApplicable))
                        .arg(q.results.size());
  if (!q.installed)
    summary += QStringLiteral("<br>Run from a build tree, not an installation: the installed files were not checked.");
  h += table;
  h += row(QStringLiteral("Result"), summary);
  h += row(QStringLiteral("Program"), esc(q.program) + QStringLiteral(", version ") + esc(q.version));
  h += row(QStringLiteral("Build"), esc(q.build));
  h += row(QStringLiteral("Machine"), esc(q.machine));
  h += row(QStringLiteral("Date"), esc(when(q.start)) + QStringLiteral(" to ") + esc(when(q.end)));
  h += row(QStringLiteral("Run by"), esc(q.ranBy.isEmpty() ? QStringLiteral("(unknown user)") : q.ranBy));
  h += QStringLiteral("</table>");

  h += QStringLiteral("<h2>Requirement-to-test matrix</h2>");
  h += table + QStringLiteral("<tr><th>Check</th><th>Requirement</th><th>Lab's requirements</th><th>Result</th></tr>");
  for (const Result& r : q.results)
    h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
             .arg(esc(r.check->id), esc(r.check->requirement), esc(r.labRequirements.join(QStringLiteral(", "))),
                  verdictCell(r.observed.verdict));
  h += QStringLiteral("</table>");
  if (!q.labNotes.isEmpty())
    h += QStringLiteral("<p>Left out of the lab's requirements (settings group Qualification): %1</p>")
             .arg(esc(q.labNotes.join(QStringLiteral("; "))));

  // Starts empty, so the first result always opens a heading. A heading is added only when the
  // part changes from one result to the next, so results must come grouped by part: Installation,
  // SimulatedRig, Installation would print the first title twice.
  std::optional<Part> part;
  for (const Result& r : q.results) {
    if (part != r.check->part) {
      part = r.check->part;
      h += QStringLiteral("<h2>%1</h2>").arg(esc(partTitle(*part)));
    }
    h += QStringLiteral("<p></p>") + table;
    // The seconds go in by a second call, as fixed-point with two decimals: 1.237 prints as 1.24
    // s.
    h += QStringLiteral("<tr><td colspan=\"2\"><b>%1</b> &nbsp; %2 &nbsp; (%3 s)</td></tr>")
             .arg(esc(r.check->id), verdictCell(r.observed.verdict))
             .arg(r.seconds, 0, 'f', 2);
    QString requirement = QStringLiteral("<b>%1</b> %2").arg(esc(r.check->requirement), esc(r.check->sentence));
    if (!r.labRequirements.isEmpty())
      requirement += QStringLiteral("<br>The lab's: %1").arg(esc(r.labRequirements.join(QStringLiteral(", "))));
    h += row(QStringLiteral("Requirement"), requirement);
    h += row(QStringLiteral("Check"), esc(r.check->what));
    h += row(QStringLiteral("Expected"), esc(r.check->expected));
    h += row(QStringLiteral("Observed"), esc(r.observed.text));
    h += row(QStringLiteral("Result"), verdictCell(r.observed.verdict));
    h += QStringLiteral("</table>");
  }

  // The reviewer's page.
  h += QStringLiteral("<h2 style=\"page-break-before: always\">Review and approval</h2>");
  h += QStringLiteral(
      "<p>This report was made by the program itself (vkr7k4-flowmatch --qualify) from the checks listed above, "
      "each run on this machine as stated. By signing, the reviewer states that the report is complete, that each "
      "observed result was compared with the expected one, and that the program is %1 for use in calibration on "
      "this machine.</p>")
           .arg(passed ? QStringLiteral("fit") : QStringLiteral("<b>not</b> fit, as it stands,"));
  h += table;
  for (const QString& role : {QStringLiteral("Run by"), QStringLiteral("Reviewed by"), QStringLiteral("Approved by")})
    h += QStringLiteral("<tr><td width=\"22%\"><b>%1</b></td><td>Name:<br><br></td><td>Signature:<br><br></td>"
                        "<td width=\"20%\">Date:<br><br></td></tr>")
             .arg(esc(role));
  h += QStringLiteral("</table><p>Comments:</p>");
  return h;
}

std::optional<QString> writeReport(const Qualification& q, const QString& path, const QPageSize& paper) {
  // This array outlives the block below, while the document, the writer and the buffer end with
  // it; nothing still holds the bytes when they are written to path.
  QByteArray bytes;
  {
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(600);
    // Left, top, right and bottom in millimetres: on A4, 210 by 297, the printable area is 174 by
    // 270.
    writer.setPageLayout(QPageLayout(paper, QPageLayout::Portrait, QMarginsF(18, 15, 18, 12), QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("Operational qualification, Vkr7K4 Flow Matching Utility %1").arg(q.version));
    writer.setCreator(QStringLiteral("Vkr7K4 Flow Matching Utility %1").arg(q.version));
    QTextDocument doc;
    // Must come before the document is laid out: with the writer as paint device, point sizes are
    // measured at its 600 dots per inch, where 9 pt is 75 dots. Without it the text would be laid
    // out for another resolution than the page's.
    doc.documentLayout()->setPaintDevice(&writer);
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSizeF(9);
    doc.setDefaultFont(base);
    doc.setHtml(reportHtml(q));
    const QString foot = QStringLiteral("Qualification of version %1, list %2, %3")
                             .arg(q.version, q.listVersion, when(q.start));
    const bool ok = record::report::paintPages(writer, doc, [&](QPainter& p, const QRectF& area, int page, int pages) {
      // save and restore keep the 8 pt font and the black pen out of whatever is painted next.
      // Both texts share one rectangle and differ in alignment alone, left and right on its bottom
      // edge.
      p.save();
      QFont font = p.font();
      font.setPointSizeF(8);
      p.setFont(font);
      p.setPen(Qt::black);
      p.drawText(area, Qt::AlignLeft | Qt::AlignBottom, foot);
      p.drawText(area, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
      p.restore();
    });
    if (!ok) return QStringLiteral("the report could not be drawn");
  }
  return common::replaceFileWhole(path, bytes);
}

}  // namespace qualify
