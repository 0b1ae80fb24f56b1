/*
 * Stores the shown texts, progress numbers and flags, and reaches them by Field. Texts go through
 * slot(), which maps a field and index to its string, while numbers and flags have a switch of
 * their own in getter and setter. A setter stores first and signals afterwards, so a listener that
 * reads back from within the signal gets the new value. A field of the wrong kind reads as empty,
 * 0 or false, and setting it changes and signals nothing.
 */
#include "core/Model.h"

namespace core {

Model::Model(QObject* parent) : QObject(parent), counter_(QStringLiteral("Rdg (1 of 30) >")) {
  table_.fill(QStringLiteral("00000"));
  flow_.fill(kClearedRow);
  y_.fill(kClearedRow);
  x_.fill(kClearedRow);
}

// The cast only removes the const added here to share the switch below; the object itself is not
// const in this overload.
QString* Model::slot(Field field, int index) {
  return const_cast<QString*>(static_cast<const Model*>(this)->slot(field, index));
}

const QString* Model::slot(Field field, int index) const {
  // An index outside the array gives nullptr rather than a neighbour's text. The bound is each
  // array's own: 10 is refused for RowFlow but is the zero row of VerifyFlow.
  const auto at = [index](const auto& values) -> const QString* {
    return index >= 0 && index < int(values.size()) ? &values[size_t(index)] : nullptr;
  };
  switch (field) {
    case Field::Gain:
      return &gain_;
    case Field::DpLow:
      return &dpLow_;
    case Field::DpHigh:
      return &dpHigh_;
    case Field::DisplayLow:
      return &displayLow_;
    case Field::DisplayHigh:
      return &displayHigh_;
    case Field::DisplayUnit:
      return &displayUnit_;
    case Field::Counter:
      return &counter_;
    case Field::Table:
      return at(table_);
    case Field::RowFlow:
      return at(flow_);
    case Field::RowY:
      return at(y_);
    case Field::RowX:
      return at(x_);
    case Field::VerifyCounter:
      return &verifyCounter_;
    case Field::VerifyFlow:
      return at(verifyFlow_);
    case Field::VerifyIndicated:
      return at(verifyIndicated_);
    case Field::SeriesProgress:
      return &seriesProgress_;
    default:
      return nullptr;
  }
}

QString Model::text(Field field, int index) const {
  const QString* s = slot(field, index);
  return s ? *s : QString();
}

void Model::setText(Field field, const QString& text, int index) {
  QString* s = slot(field, index);
  if (!s) return;
  *s = text;
  // Sent even when the text equals the old one, so a listener must tolerate repeats.
  emit changed(field, index);
}

int Model::value(Field field) const {
  switch (field) {
    case Field::ReadProgress:
      return readProgress_;
    case Field::PresetProgress:
      return presetProgress_;
    case Field::ResetProgress:
      return resetProgress_;
    default:
      return 0;
  }
}

void Model::setValue(Field field, int value) {
  switch (field) {
    case Field::ReadProgress:
      readProgress_ = value;
      break;
    case Field::PresetProgress:
      presetProgress_ = value;
      break;
    case Field::ResetProgress:
      resetProgress_ = value;
      break;
    default:
      return;
  }
  emit changed(field, 0);
}

bool Model::flag(Field field) const {
  switch (field) {
    case Field::AbortShown:
      return abortShown_;
    case Field::MatchCovered:
      return matchCovered_;
    case Field::NegativeCovered:
      return negativeCovered_;
    case Field::PresetPanel:
      return presetPanel_;
    default:
      return false;
  }
}

void Model::setFlag(Field field, bool on) {
  switch (field) {
    case Field::AbortShown:
      abortShown_ = on;
      break;
    case Field::MatchCovered:
      matchCovered_ = on;
      break;
    case Field::NegativeCovered:
      negativeCovered_ = on;
      break;
    case Field::PresetPanel:
      presetPanel_ = on;
      break;
    default:
      return;
  }
  emit changed(field, 0);
}

void Model::clearRow(int row) {
  // Each caption sends its own signal, so a listener sees the row partly cleared in between.
  setText(Field::RowFlow, kClearedRow, row);
  setText(Field::RowY, kClearedRow, row);
  setText(Field::RowX, kClearedRow, row);
}

void Model::showMatchRun(int row) {
  matchRow_ = row;
  // ABORT comes on without a changed signal of its own; a listener has to re-read that flag when
  // MatchRun arrives. A row of -1 leaves the flag alone, and the operation switches it off through
  // setFlag.
  if (row >= 0) abortShown_ = true;
  emit changed(Field::MatchRun, row);
}

void Model::showVerifyRun(int row) {
  verifyRow_ = row;
  emit changed(Field::VerifyRun, row);
}

void Model::setSettling(const Settling& settling) {
  settling_ = settling;
  emit settlingChanged();
}

}  // namespace core
