#pragma once
// The window as the operations see it: the operator (its message boxes) and
// the inputs (its lists, options and the full-scale box).

#include "core/Inputs.h"
#include "core/Operator.h"

class FrmMain;

class WindowBinding final : public core::IOperator, public core::IInputs {
 public:
  explicit WindowBinding(FrmMain& window) : w_(window) {}

  bool show(const core::Message& message) override;

  int modelRow() const override;
  bool lhzScale() const override;
  QString fullScaleText() const override;
  int decimalsRow() const override;
  int unitRow() const override;
  int readingsRow() const override;
  int toleranceRow() const override;
  QString toleranceText() const override;
  bool timesThousand() const override;
  int permissibleErrorRow() const override;
  QString permissibleErrorText() const override;
  core::ReadingOptions readingOptions() const override;

  void setModelRow(int row) override;
  void setLhzScale(bool lhz) override;
  void setFullScaleText(const QString& text) override;
  void setUnitRow(int row) override;
  void setDecimalsRow(int row) override;

 private:
  FrmMain& w_;
};
