#pragma once
// A laid-out document painted page by page onto a PDF or a printer, with a
// band at the foot of every page for the caller's footer.

#include <QRectF>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class QTextDocument;

namespace record::report {

// Draws the footer of page `page` (1-based) of `pages` into `area` (the
// whole page; the band is at its bottom).
using DrawFooter = std::function<void(QPainter& painter, const QRectF& area, int page, int pages)>;

// Lays `doc` out for the device's pages less the footer's band and paints
// every page; false when the device refused.
bool paintPages(QPagedPaintDevice& device, QTextDocument& doc, const DrawFooter& footer);

}  // namespace record::report
