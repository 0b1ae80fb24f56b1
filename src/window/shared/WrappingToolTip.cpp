/*
 * Answers a widget's tooltip event by showing the tooltip as rich text, which Qt wraps.
 */
#include "window/shared/WrappingToolTip.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace window {

void WrappingToolTip::install(QWidget* widget) { widget->installEventFilter(new WrappingToolTip(widget)); }

QString WrappingToolTip::wrapping(const QString& plain) {
  // Escaping comes before the tags are added; afterwards it would turn them into visible text.
  QString html = plain.toHtmlEscaped();
  html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
  return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

bool WrappingToolTip::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (event->type() != QEvent::ToolTip || !widget || widget->toolTip().isEmpty()) return false;
  const auto* help = static_cast<QHelpEvent*>(event);
  QToolTip::showText(help->globalPos(), wrapping(widget->toolTip()), widget);
  // True ends the event here, so Qt's own plain tooltip does not follow.
  return true;
}

}  // namespace window
