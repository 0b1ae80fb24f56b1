/*
 * Turns a computed impact into output: text lines, CSV rows or a PDF. The text lines are the base
 * of the PDF, which takes the first as its heading and lays the rest out as paragraphs, while the
 * CSV is built from the points directly. Saving picks the format from the path's ending, renders
 * the whole report in memory and only then replaces the file. The impact holds pointers to its
 * sessions, so those must still be alive when any of these functions runs.
 */
#include "record/report/ImpactExport.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cmath>

#include "common/WholeFile.h"
#include "record/report/CsvExport.h"
#include "record/report/RunBudget.h"
#include "record/report/Quantities.h"
#include "record/store/Codes.h"

namespace record::report {

namespace {

// As every report shows them (Quantities.h).
QString signedFs(double v) { return quantities::percentFs(v); }

// A missing U shows as a dash, so it can't be taken for a U of zero.
QString optFs(const std::optional<double>& v) { return v ? quantities::uncertainty(*v) : QStringLiteral("\u2014"); }

QString decision(const std::optional<metrology::Conformity>& c) {
  return c ? metrology::conformityText(*c) : QStringLiteral("no decision");
}

// The offset's sign is printed apart from its magnitude, hence the abs: 0.2 % and -0.5 read "0.2 %
// of reading - 0.5". A percentage below zero keeps its own minus, and an offset of zero reads "+
// 0".
QString correctionText(const ReferenceCorrection& c) {
  return QStringLiteral("%1 % of reading %2 %3")
      .arg(c.percentOfReading)
      .arg(QString(QChar(c.offset < 0 ? u'-' : u'+')))
      .arg(std::abs(c.offset));
}

QString sessionLine(const ImpactSession& s) {
  const store::SessionInfo& i = s.record.info;
  // The number goes in first; the four free texts then go in together in one call, so a percent
  // sign and digit inside a serial or host name is not taken for a place still to be filled.
  return QStringLiteral("Session %1 of %2 (%3), transmitter %4, certificates %5")
      .arg(s.labDatabase ? QStringLiteral("%1 of the lab database").arg(i.id) : QString::number(i.id))
      .arg(sessionDay(i).toString(Qt::ISODate), s.labDatabase ? i.host : QStringLiteral("this computer"),
           i.identity.serial.isEmpty() ? QStringLiteral("(no serial)") : i.identity.serial,
           s.certificates.isEmpty() ? QStringLiteral("none issued") : s.certificates.join(QStringLiteral(", ")));
}

}  // namespace

// The heading must stay the first line and the blank lines must stay empty strings: writeImpactPdf
// makes the one its title heading and the others line breaks.
QStringList impactLines(const Impact& impact) {
  QStringList out;
  out << QStringLiteral("Impact of reference meter %1 found out of tolerance").arg(impact.meterSerial);
  out << QStringLiteral("Its readings corrected by %1 (the as-found correction of its new certificate), in every "
                        "session since its last good calibration on %2.")
             .arg(correctionText(impact.correction), impact.since.toString(Qt::ISODate));
  out << QStringLiteral("%1 sessions used it since then; %2 of %3 verified points change their decision.")
             .arg(impact.sessions.size())
             .arg(impact.changedDecisions())
             .arg(impact.points.size());
  // Sessions are listed from the impact's own list and not from its points, so a session that used
  // the meter but completed no verification still appears, with a line saying so.
  for (const ImpactSession* s : impact.sessions) {
    out << QString();
    out << sessionLine(*s);
    bool any = false;
    for (const ImpactPoint& p : impact.points) {
      // Points are matched to their session by address, not by id, because ids from the lab
      // database and from this computer's record can coincide. The points must therefore refer to
      // the same objects as impact.sessions; a copied session would match none.
      if (p.session != s) continue;
      any = true;
      // The first call fills %1 to %9 in one pass and leaves %10 for the second, which puts in
      // either the mark or nothing.
      out << QStringLiteral("  %1 %2: error %3 -> %4 % FS, U %5 -> %6, MPE %7: %8 -> %9%10")
                 .arg(p.label, p.stage, signedFs(p.errorFs), signedFs(p.correctedErrorFs), optFs(p.expandedFs),
                      optFs(p.correctedExpandedFs), QString::number(p.mpe, 'f', 3), decision(p.decision),
                      decision(p.correctedDecision))
                 .arg(p.changed() ? QStringLiteral("   CHANGED") : QString());
    }
    if (!any) out << QStringLiteral("  no completed verification");
  }
  out << QString();
  out << QStringLiteral("Nothing recorded was changed: this report is a document of its own. Assumed: the correction "
                        "applies to every reading since %1; each session's reference uncertainty and decision rule "
                        "are those it was recorded with; the indications stay as computed then.")
             .arg(impact.since.toString(Qt::ISODate));
  return out;
}

// One row a point, so a session without a completed verification has no row here, unlike in the
// text lines. The header and the row list are matched by position alone: a column added to or
// moved in one needs the same change in the other.
QByteArray impactCsv(const Impact& impact, QChar sep) {
  const QString crlf = QStringLiteral("\r\n");
  QStringList header = {QStringLiteral("meter_serial"),     QStringLiteral("since"),
                        QStringLiteral("session_id"),       QStringLiteral("session_uid"),
                        QStringLiteral("kept_in"),          QStringLiteral("started_utc"),
                        QStringLiteral("serial"),           QStringLiteral("certificates"),
                        QStringLiteral("point"),            QStringLiteral("stage"),
                        QStringLiteral("mpe_fs"),           QStringLiteral("error_fs"),
                        QStringLiteral("u_fs"),             QStringLiteral("decision"),
                        QStringLiteral("corrected_error_fs"), QStringLiteral("corrected_u_fs"),
                        QStringLiteral("corrected_decision"), QStringLiteral("changed")};
  QString out = header.join(sep) + crlf;
  for (const ImpactPoint& p : impact.points) {
    const store::SessionInfo& i = p.session->record.info;
    // Figures keep six significant digits and a missing U is an empty field, not the dash of the
    // text lines. The certificates are joined with spaces, so that several numbers share one field
    // without bringing in the default separator.
    const QStringList row = {impact.meterSerial,
                             impact.since.toString(Qt::ISODate),
                             QString::number(i.id),
                             i.uid,
                             p.session->labDatabase ? QStringLiteral("lab database") : QStringLiteral("this computer"),
                             store::codes::time(i.start),
                             i.identity.serial,
                             p.session->certificates.join(QLatin1Char(' ')),
                             p.label,
                             p.stage,
                             QString::number(p.mpe, 'g', 6),
                             QString::number(p.errorFs, 'g', 6),
                             p.expandedFs ? QString::number(*p.expandedFs, 'g', 6) : QString(),
                             decision(p.decision),
                             QString::number(p.correctedErrorFs, 'g', 6),
                             p.correctedExpandedFs ? QString::number(*p.correctedExpandedFs, 'g', 6) : QString(),
                             decision(p.correctedDecision),
                             p.changed() ? QStringLiteral("yes") : QStringLiteral("no")};
    QStringList fields;
    // Serials, labels and certificate numbers are free text and may hold the separator, so each
    // field is passed through csvField with the separator in use.
    for (const QString& f : row) fields << csvField(f, sep);
    out += fields.join(sep) + crlf;
  }
  return out.toUtf8();
}

// False when the painter can't begin, a new page is refused or the painter can't end; the device
// may then already hold part of a PDF. saveImpact passes a memory buffer, so such a part does not
// reach the file.
bool writeImpactPdf(QIODevice& out, const Impact& impact) {
  QPdfWriter writer(&out);
  writer.setResolution(300);
  writer.setPageLayout(
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 15, 18, 15), QPageLayout::Millimeter));
  writer.setTitle(QStringLiteral("Impact of reference meter %1").arg(impact.meterSerial));
  QString html;
  const QStringList lines = impactLines(impact);
  // Lines are escaped because a serial holding "<" or "&" would otherwise be read as markup.
  // pre-wrap below keeps the two leading spaces that indent the points under their session.
  html += QStringLiteral("<h2>%1</h2>").arg(lines.first().toHtmlEscaped());
  for (qsizetype i = 1; i < lines.size(); ++i)
    html += lines[i].isEmpty() ? QStringLiteral("<br/>")
                               : QStringLiteral("<div style=\"white-space: pre-wrap\">%1</div>").arg(lines[i].toHtmlEscaped());
  QTextDocument doc;
  doc.setDocumentMargin(0);
  doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  doc.setHtml(html);
  const QSizeF page(writer.width(), writer.height());
  doc.setPageSize(page);
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  for (int p = 0; p < doc.pageCount(); ++p) {
    if (p > 0 && !writer.newPage()) return false;
    painter.save();
    // The document is one tall strip. For page p it is moved up by p page heights and only that
    // slice is drawn: with a height of 3000, page index 2 shows 6000 to 9000 at 0 to 3000.
    painter.translate(0, -p * page.height());
    doc.drawContents(&painter, QRectF(QPointF(0, p * page.height()), page));
    painter.restore();
  }
  return painter.end();
}

// Returns the reason for a failure and nullopt on success, so a result that holds a value means
// nothing was saved. The ending is compared without regard to case; any other ending, or none,
// gives a comma-separated CSV.
std::optional<QString> saveImpact(const Impact& impact, const QString& path) {
  QByteArray bytes;
  if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeImpactPdf(buffer, impact)) return QStringLiteral("the report could not be laid out");
  } else {
    bytes = impactCsv(impact);
  }
  // The bytes are complete before the target is touched, so a layout that fails leaves an existing
  // file as it was.
  if (const std::optional<QString> why = common::replaceFileWhole(path, bytes))
    return QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), *why);
  return std::nullopt;
}

}  // namespace record::report
