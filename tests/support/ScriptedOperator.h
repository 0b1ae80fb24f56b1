/*
 * Lets the station run with no user interface, by implementing its operator and its inputs in
 * memory. Messages go into a list that titles() and prompts() read back in order, and inputs come
 * from fields that a test sets directly.
 */
#pragma once
// The operator and the inputs of the station without a window: every message
// is recorded and answered by the test, every input is a plain field.

#include <QList>
#include <QStringList>
#include <functional>

#include "core/Inputs.h"
#include "core/Operator.h"

class ScriptedOperator final : public core::IOperator {
 public:
  // The message is stored before answer runs, so the callback finds it as the last entry of
  // messages.
  bool show(const core::Message& m) override {
    messages << m;
    return answer ? answer(m) : true;
  }
  QStringList titles() const {
    QStringList t;
    for (const auto& m : messages) t << m.title;
    return t;
  }
  QStringList prompts() const {
    QStringList t;
    for (const auto& m : messages) t << m.prompt;
    return t;
  }
  QList<core::Message> messages;
  std::function<bool(const core::Message&)> answer;  // OK when unset
};

// The setters write the same fields that the getters return, so a value set through the interface
// is what the next read gives.
class ScriptedInputs final : public core::IInputs {
 public:
  int modelRow() const override { return model; }
  bool lhzScale() const override { return lhz; }
  QString fullScaleText() const override { return fullScale; }
  int decimalsRow() const override { return decimals; }
  int unitRow() const override { return unit; }
  int readingsRow() const override { return readings; }
  int toleranceRow() const override { return tolerance; }
  QString toleranceText() const override { return toleranceCaption; }
  bool timesThousand() const override { return x1000; }
  int permissibleErrorRow() const override { return mpe; }
  QString permissibleErrorText() const override { return mpeCaption; }
  core::ReadingOptions readingOptions() const override { return options; }
  void setModelRow(int row) override { model = row; }
  void setLhzScale(bool on) override { lhz = on; }
  void setFullScaleText(const QString& text) override { fullScale = text; }
  void setUnitRow(int row) override { unit = row; }
  void setDecimalsRow(int row) override { decimals = row; }

  int model = -1;
  bool lhz = true;
  QString fullScale;
  int decimals = -1;
  int unit = -1;
  int readings = 0;  // one reading
  // Row and caption are independent fields: a test that changes tolerance or mpe must set the
  // matching caption too.
  int tolerance = 9;
  QString toleranceCaption = QStringLiteral("1.0 %");
  bool x1000 = false;
  int mpe = 4;
  QString mpeCaption = QStringLiteral("1.0 %");
  core::ReadingOptions options;  // all off
};
