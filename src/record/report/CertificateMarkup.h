#pragma once
// The small pieces the certificate's text is laid out with: escaped text,
// table rows and tables, headings, and the dash of a value the record
// lacks (never a 0).

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/HiddenCharacters.h"
#include "common/Numbers.h"

namespace record::report::markup {

inline const QString kMissing = QStringLiteral("\u2014");

// Every text of the certificate: a hidden control character (a direction
// override that would print a serial reversed) shows as its code, and so
// does a character beyond U+FFFF, which the PDF's text layer would not
// carry although the page shows it: what is printed is what is there.
inline QString esc(const QString& s) {
  return s.isEmpty() ? kMissing : common::text::withVisibleCodes(s, true).toHtmlEscaped();
}
inline QString esc(const std::optional<QString>& s) { return s ? esc(*s) : kMissing; }
inline QString number(const std::optional<double>& v) { return v ? common::num::General(*v) : kMissing; }
inline QString significant(const std::optional<double>& v, int digits) {
  return v ? common::num::General(QString::number(*v, 'g', digits).toDouble()) : kMissing;
}

// A heading of one word is never broken inside it: its column takes the
// word's width from the others.
inline QString row(const QStringList& cells, const QString& tag = QStringLiteral("td")) {
  QString html = QStringLiteral("<tr>");
  for (const QString& c : cells)
    html += tag == QLatin1String("th") && !c.contains(QLatin1Char(' '))
                ? QStringLiteral("<%1 style=\"white-space: nowrap\">%2</%1>").arg(tag, c)
                : QStringLiteral("<%1>%2</%1>").arg(tag, c);
  return html + QStringLiteral("</tr>");
}

inline QString table(const QString& rows, const QString& width = QStringLiteral("100%")) {
  return QStringLiteral(
             "<table width=\"%1\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
             "style=\"border-collapse: collapse; border-color: #808080;\">%2</table>")
      .arg(width, rows);
}

// "+20 %", "-40 %", "0 %".
inline QString pointName(int percent) {
  return (percent > 0 ? QStringLiteral("+%1 %") : QStringLiteral("%1 %")).arg(percent);
}

inline QString heading(const QString& text) { return QStringLiteral("<h3>%1</h3>").arg(text); }

inline QString date(const std::optional<QDate>& d) {
  return d && d->isValid() ? d->toString(Qt::ISODate) : kMissing;
}

}  // namespace record::report::markup
