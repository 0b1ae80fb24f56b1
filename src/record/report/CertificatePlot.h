#pragma once
// The linearisation curve of a certificate, X bits against Y bits, as found
// and as left: a text object drawn with the document's own painter, so it
// stays vectors (and its labels text) in a PDF.

#include <QObject>
#include <QTextObjectInterface>

#include "link/LinearTable.h"

class QTextDocument;

namespace record::report {

// The text in the certificate's HTML where the plot goes.
inline const QString kPlotPlaceholder = QStringLiteral("[linearisation-plot]");

class CertificatePlot : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  static constexpr int kFormat = QTextFormat::UserObject + 1;

  CertificatePlot(const comms::tx::TableValues& found, const comms::tx::TableValues& left, QObject* parent = nullptr);

  // Puts the plot in place of kPlotPlaceholder in the document (which
  // must already be laid out for its device).
  void install(QTextDocument& doc);

  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;

 private:
  comms::tx::TableValues found_;
  comms::tx::TableValues left_;
};

}  // namespace record::report
