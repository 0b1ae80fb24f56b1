/*
 * Lays a document out for the device's page less a footer band, then paints it slice by slice and
 * lets the caller draw each footer.
 */
#include "record/report/PagedDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>

namespace record::report {

bool paintPages(QPagedPaintDevice& device, QTextDocument& doc, const DrawFooter& footer) {
  // The footer gets a band of its own at the foot of every page.
  const QRectF page(0, 0, device.width(), device.height());
  // The band is 0.35 inch high: 105 pixels at 300 dpi.
  const double band = device.logicalDpiY() * 0.35;
  const QSizeF body(page.width(), page.height() - band);
  doc.setPageSize(body);
  const int pages = doc.pageCount();

  QPainter painter;
  if (!painter.begin(&device)) return false;
  for (int i = 0; i < pages; ++i) {
    if (i > 0 && !device.newPage()) return false;
    painter.save();
    painter.translate(0, -i * body.height());
    doc.drawContents(&painter, QRectF(QPointF(0, i * body.height()), body));
    painter.restore();
    // Called after restore(), so the footer draws in page coordinates, not in the shifted ones of
    // the body.
    footer(painter, page, i + 1, pages);
  }
  return painter.end();
}

}  // namespace record::report
