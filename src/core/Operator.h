#pragma once
// The operator as the operations see them: every message, question and
// prompt goes through here. The window shows a modal box; a test answers.

#include <QString>

namespace core {

enum class Buttons { Ok, OkCancel };

struct Message {
  QString prompt;
  QString title;
  Buttons buttons = Buttons::Ok;
  QString detail;  // shown behind "Show Details..." when not empty
};

class IOperator {
 public:
  virtual ~IOperator() = default;
  // Shows the message and waits for the answer: true when OK was chosen.
  virtual bool show(const Message& message) = 0;
};

}  // namespace core
