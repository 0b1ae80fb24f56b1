#pragma once
// The wait for a steady flow, shown live while it lasts: the latest flow,
// how its scatter and drift stand against their limits, and a small trace
// of the flows on the point's window. A small window of its own beside the
// main one, so that no control of the Match Flow tab moves.

#include <QWidget>

#include "core/Model.h"

class QLabel;

namespace window {

class SettlingView : public QWidget {
  Q_OBJECT
 public:
  explicit SettlingView(QWidget* parent = nullptr);
  // Shows the state, or hides the window once the wait is over.
  void show(const core::Model::Settling& settling);

 private:
  QLabel* lblSettlingFlow = nullptr;
  QLabel* lblSettlingState = nullptr;

  class Trace;
  Trace* trace_ = nullptr;
};

}  // namespace window
