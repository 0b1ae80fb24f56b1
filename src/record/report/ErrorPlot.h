#pragma once
// The error plot of a session: the transmitter's error at each verified
// point, in % of full scale against the point's flow in % of full scale, as
// found and as left, over the band of each point's permissible error. Drawn with a
// plain painter, so that the record's window and the certificate (as
// vectors in a PDF) show the same picture.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTextObjectInterface>
#include <optional>
#include <vector>

class QPainter;
class QTextDocument;

namespace record::store {
struct SessionRecord;
}

namespace record::report {

struct ErrorPlotData {
  std::vector<QPointF> asFound;  // (point %, error % FS), by point from -100 % to +100 %
  std::vector<QPointF> asLeft;
  // (point %, its permissible error % FS) of each verified point, as its
  // latest run was judged: the band is drawn point by point.
  std::vector<QPointF> limits;
  // The latest finished verification series' mean errors of each approach
  // (as left when there is one, else as found): its up and down branches.
  std::vector<QPointF> seriesUp;
  std::vector<QPointF> seriesDown;
};

// The latest as-found and as-left result of each point, the zero at 0 %;
// each point's permissible error, that of its latest run; the branches of
// the latest series.
ErrorPlotData errorPlotData(const store::SessionRecord& session);

// Draws the plot into `area`; `unit` is the size of one typographic point
// on the painter (the axis texts are 7 of them).
void drawErrorPlot(QPainter& painter, const QRectF& area, const ErrorPlotData& data, double unit);

// The text in the certificate's HTML where the error plot goes.
inline const QString kErrorPlotPlaceholder = QStringLiteral("[error-plot]");

class ErrorPlotObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  static constexpr int kFormat = QTextFormat::UserObject + 24;
  explicit ErrorPlotObject(ErrorPlotData data, QObject* parent = nullptr);
  // Puts the plot in place of kErrorPlotPlaceholder in the document.
  void install(QTextDocument& doc);
  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;

 private:
  ErrorPlotData data_;
};

}  // namespace record::report
