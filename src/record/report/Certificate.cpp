/*
 * Turns a recorded session into painted pages. The certificate's HTML is loaded into a text
 * document measured for the target device, the two plots are attached to it, and the pages are
 * then painted with a footer on each. The PDF route only sets up a writer and hands it to the same
 * rendering, so print and PDF share one layout.
 */
#include "record/report/Certificate.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "common/Version.h"
#include "record/report/CertificatePlot.h"
#include "record/report/ErrorPlot.h"
#include "record/report/PagedDocument.h"
#include "record/report/CertificateStatements.h"
#include "record/report/SettingsText.h"

namespace record::report {

namespace {

// Without a snapshot the table is a default one, so the plot can still be built for a session with
// no as-found read.
comms::tx::TableValues tableOf(const std::optional<core::journal::TransmitterSnapshot>& snap, const Lookups& lookups) {
  return snap ? describeSettings(*snap, lookups).table : comms::tx::TableValues{};
}

void drawFooter(QPainter& p, const QRectF& area, const CertificateIssue& issue, int page, int pages, bool draft) {
  // The footer changes pen and font; save and restore keep that from reaching whatever is painted
  // next.
  p.save();
  p.setPen(Qt::black);
  QFont font = p.font();
  font.setPointSizeF(8);
  p.setFont(font);
  p.drawText(area, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Certificate %1").arg(issue.number));
  p.drawText(area, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
  if (draft) {
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xb0, 0, 0));
    p.drawText(area, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("DRAFT"));
  }
  p.restore();
}

}  // namespace

// The last field, the replaced certificate's number, starts empty; a caller issuing a replacement
// has to fill it in.
CertificateIssue issueByThisProgram(const QString& number, const QDate& issued) {
  return {number, issued, QStringLiteral("Vkr7K4 Flow Matching Utility"),
          common::versionText(), QString()};
}

QPageSize defaultPaper() {
  return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

bool renderCertificate(QPagedPaintDevice& device, const store::SessionRecord& session, const CertificateIssue& issue,
                       const Lookups& lookups) {
  QTextDocument doc;
  // Set before the content is loaded, so that fonts and line breaks are measured at the device's
  // resolution rather than the screen's.
  doc.documentLayout()->setPaintDevice(&device);
  QFont base(QStringLiteral("DejaVu Sans"));
  base.setPointSizeF(9);
  doc.setDefaultFont(base);
  doc.setHtml(certificateHtml(session, issue, lookups));
  // Both plot objects are locals that must outlive paintPages, since they are drawn while the
  // document is painted.
  CertificatePlot plot(tableOf(session.asFound, lookups), describeAsLeft(session, lookups).text.table);
  plot.install(doc);
  ErrorPlotObject errors(errorPlotData(session));
  errors.install(doc);

  // Worked out once for the whole document, so every page carries the same DRAFT mark.
  const bool draft = !draftReasons(session).isEmpty();
  return paintPages(device, doc, [&](QPainter& painter, const QRectF& page, int number, int pages) {
    drawFooter(painter, page, issue, number, pages, draft);
  });
}

bool writeCertificatePdf(QIODevice& out, const store::SessionRecord& session, const CertificateIssue& issue,
                         const QPageSize& paper, const Lookups& lookups) {
  QPdfWriter writer(&out);
  writer.setResolution(600);
  writer.setPageLayout(QPageLayout(paper, QPageLayout::Portrait, QMarginsF(18, 15, 18, 12), QPageLayout::Millimeter));
  writer.setTitle(QStringLiteral("Calibration Certificate %1").arg(issue.number));
  writer.setCreator(QStringLiteral("%1 %2").arg(issue.program, issue.version));
  return renderCertificate(writer, session, issue, lookups);
}

}  // namespace record::report
