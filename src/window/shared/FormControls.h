#pragma once
// How the controls of the three first tabs are made and placed: the fonts,
// the colours, and positions in twips (1/1440 inch) as the layout is drawn,
// 15 to a pixel. Each tab builds its own controls with these.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace window::form {

inline int twips(int t) { return (t + 7) / 15; }
inline int toTwips(int px) { return px * 15; }
// Top of a control in twips within its container, as it was placed.
int top(const QWidget* w);
void setTop(QWidget* w, int twipsTop);

void place(QWidget* w, int left, int top, int width, int height);
// On a tab page: the tab control's coordinates less its tab strip.
void placeOnTab(QWidget* w, int left, int top, int width, int height);

inline const QColor kPeach{255, 224, 192};
inline const QColor kOrange{255, 192, 128};
inline const QColor kLightYellow{255, 255, 192};
inline const QColor kLightGrey{224, 224, 224};
inline const QColor kGrey{192, 192, 192};
inline const QColor kLightGreen{192, 255, 192};
inline const QColor kLightRed{255, 128, 128};

QFont uiFont(double points, bool bold = false);
void setBackground(QWidget* w, const QColor& c, bool border);

QLabel* label(QWidget* parent, const QString& name, const QString& caption, const QFont& font);
// A label with a single border and centred text that shows a value.
QLabel* valueBox(QWidget* parent, const QString& name, const QColor& colour, const QFont& font,
                 const QString& caption = QString());
// A text panel with a border whose blanks break it into lines.
QLabel* textPanel(QWidget* parent, const QString& name, const QString& text, const QColor& colour, const QFont& font);
QGroupBox* frame(QWidget* parent, const QString& name, const QString& caption);
QPushButton* button(QWidget* parent, const QString& name, const QString& caption, const QFont& font);
QComboBox* dropDown(QWidget* parent, const QString& name, const QStringList& rows, const QFont& font);
QProgressBar* progressBar(QWidget* parent, const QString& name);
// A progress bar's new value; its picture follows in the event loop, at
// most a few times a second.
void showProgress(QProgressBar* bar, int value);

// Selects a list row from code as the operator's choice would, raising the
// list's click (its activated signal): -1 clears the selection,
// 0..count-1 selects, anything else fails and leaves the list as it was.
bool chooseRow(QComboBox* list, int index);

}  // namespace window::form
