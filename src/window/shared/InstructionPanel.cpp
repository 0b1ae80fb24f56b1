#include "window/shared/InstructionPanel.h"

#include <QPainter>
#include <QRegularExpression>

namespace window {

namespace {
constexpr int kLineBreakRun = 3;   // "Baud Rate  = 9600" holds two blanks of its own
constexpr int kEmptyLineRun = 60;  // pads of a line and a whole empty line more
}  // namespace

InstructionPanel::InstructionPanel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QString InstructionPanel::displayText(const QString& text) {
  static const QRegularExpression runs(QStringLiteral(" {%1,}").arg(kLineBreakRun));
  QString out;
  qsizetype from = 0;
  for (auto it = runs.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    // Blanks that lead the text indent its first line, unless they are a
    // whole line of their own.
    if (m.capturedStart() == 0 && m.capturedLength() < kEmptyLineRun) {
      from = 0;
      continue;
    }
    if (m.capturedStart() > 0) out += QLatin1Char('\n');
    if (m.capturedLength() >= kEmptyLineRun && m.capturedEnd() < text.size()) out += QLatin1Char('\n');
    from = m.capturedEnd();
  }
  out += text.mid(from);
  return out;
}

void InstructionPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawFrame(&p);
  const QRect r = contentsRect().adjusted(margin() + 1, margin(), -margin() - 1, -margin());
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, displayText(text()));
}

}  // namespace window
