#pragma once
// A bordered text panel for the long instructions. Their texts pad each line
// out to the panel's width with blanks, for the font the window was drawn
// with; with any other font those pads land elsewhere. The panel keeps the
// text as it is and shows it broken where the pads meant a line to end.

#include <QLabel>

namespace window {

class InstructionPanel final : public QLabel {
  Q_OBJECT
 public:
  explicit InstructionPanel(const QString& text, QWidget* parent = nullptr);

  // The lines as shown: a run of three blanks or more ends a line, a very
  // long run leaves an empty line as well; a shorter run at the very start
  // stays, as the first line's indent.
  static QString displayText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace window
