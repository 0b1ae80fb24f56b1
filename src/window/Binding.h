#pragma once
// The window as the operations see it: the operator (its message boxes) and
// the inputs of its tabs, each asked for at the moment an operation needs
// it. It is made before the station that is given it, and the window plugs
// its tabs in once they are built; until then a question is declined and
// nothing is chosen.

#include <functional>

#include "core/Inputs.h"
#include "core/Operator.h"

namespace window {

class CommTab;
class MatchTab;
class ReadingOptionsBox;
class SettingsTab;
class VerifyTab;

class Binding final : public core::IOperator, public core::IInputs {
 public:
  struct Sources {
    std::function<bool(const core::Message&)> messages;
    const CommTab* comm = nullptr;
    SettingsTab* settings = nullptr;
    const MatchTab* match = nullptr;
    const VerifyTab* verify = nullptr;
    const ReadingOptionsBox* readingOptions = nullptr;
  };
  void attach(Sources sources) { s_ = std::move(sources); }
  void detach() { s_ = {}; }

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
  Sources s_;
};

}  // namespace window
