#include "window/ShownChanges.h"

namespace window {

ShownChanges::ShownChanges(const core::Model& model, std::function<bool()> collecting, QObject* parent)
    : QObject(parent), collecting_(std::move(collecting)) {
  connect(&model, &core::Model::changed, this, &ShownChanges::take);
  connect(&model, &core::Model::settled, this, &ShownChanges::flush);
}

void ShownChanges::take(core::Model::Field field, int index) {
  if (!collecting_()) {
    flush();
    emit changed(field, index);
    return;
  }
  pending_.emplace_back(field, index);
  if (std::exchange(posted_, true)) return;
  QMetaObject::invokeMethod(this, &ShownChanges::flush, Qt::QueuedConnection);
}

void ShownChanges::flush() {
  posted_ = false;
  // A tab that changes the model while it is handed a change adds to the
  // next batch, not to this one.
  const auto batch = std::exchange(pending_, {});
  for (const auto& [field, index] : batch) emit changed(field, index);
}

}  // namespace window
