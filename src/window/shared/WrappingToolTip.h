#pragma once
// A plain-text tooltip shows each line whole, so a long one (the lab
// database's reason for an outage) runs off the screen's edge. Installed on
// a widget, this shows the widget's tooltip as text that wraps within the
// screen; the tooltip itself stays the plain text it was set to.

#include <QObject>
#include <QString>

class QWidget;

namespace window {

class WrappingToolTip final : public QObject {
  Q_OBJECT
 public:
  // Owned by `widget`.
  static void install(QWidget* widget);
  // The plain text as rich text that wraps, its line breaks kept.
  static QString wrapping(const QString& plain);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WrappingToolTip(QObject* parent) : QObject(parent) {}
};

}  // namespace window
