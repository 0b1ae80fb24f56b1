/*
 * Builds the window on scripted ports and records its message boxes. Loading waits for start(), so
 * a test can set up ports and answers first.
 */
#include "support/WindowHarness.h"

WindowHarness::WindowHarness(record::store::Recorder* recorder) : parts(port7K4, port9M2, clock, recorder) {
  // Sharing one set makes opening the same port number on both lines fail.
  port7K4.taken = &taken;
  port9M2.taken = &taken;
  w = std::make_unique<window::FrmMain>(window::FrmMain::Parts{parts.station, parts.binding, store, recorder});
  w->setMessageSeam([this](const window::MessageBoxRequest& r) {
    messages << r;
    return answer ? answer(r) : true;
  });
}

WindowHarness::~WindowHarness() = default;

window::FrmMain& WindowHarness::start() {
  w->Form_Load();
  return *w;
}

QStringList WindowHarness::titles() const {
  QStringList t;
  for (const auto& m : messages) t << m.title;
  return t;
}

QStringList WindowHarness::prompts() const {
  QStringList t;
  for (const auto& m : messages) t << m.prompt;
  return t;
}
