#pragma once
// The model's changes on their way to the tabs. While an operation runs they
// are collected and handed on from the event loop, that is in the wait for
// the next reply, after its command went out, so that the gap between a
// reply and the next command is not spent on widgets; when the model
// settles (the operation ended, or a message is about to be shown) they are
// handed on at once. Outside an operation each change is handed on as it
// comes. Either way the tabs get every change, in the order made, and read
// the model's value when they get it.

#include <QObject>
#include <functional>
#include <utility>
#include <vector>

#include "core/Model.h"

namespace window {

class ShownChanges final : public QObject {
  Q_OBJECT
 public:
  // `collecting`: whether changes are collected now (an operation runs).
  ShownChanges(const core::Model& model, std::function<bool()> collecting, QObject* parent = nullptr);

  // Hands on what was collected.
  void flush();

 signals:
  void changed(core::Model::Field field, int index);

 private:
  void take(core::Model::Field field, int index);

  std::function<bool()> collecting_;
  std::vector<std::pair<core::Model::Field, int>> pending_;
  bool posted_ = false;
};

}  // namespace window
