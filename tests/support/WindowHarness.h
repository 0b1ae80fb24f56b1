#pragma once
// The real window under the offscreen platform, with scripted instruments on
// a fake clock and every message box recorded and answered by the test.

#include <QList>
#include <memory>

#include "support/MemorySettingsStore.h"
#include "support/ScriptedInstruments.h"
#include "support/StationParts.h"
#include "window/FrmMain.h"
#include "common/SettingsStore.h"

class WindowHarness {
 public:
  // With a recorder, the window keeps the record of its runs in it.
  explicit WindowHarness(record::store::Recorder* recorder = nullptr);
  ~WindowHarness();

  FakeClock clock;
  std::set<int> taken;  // port numbers held open by either scripted port
  ScriptedPort port7K4{clock};
  ScriptedPort port9M2{clock};
  MemorySettingsStore store;
  StationParts parts;
  std::unique_ptr<window::FrmMain> w;

  QList<window::MessageBoxRequest> messages;
  // Answers each box; OK by default.
  std::function<bool(const window::MessageBoxRequest&)> answer;

  // Runs startup; returns the window.
  window::FrmMain& start();
  // Titles and prompts of the boxes shown so far.
  QStringList titles() const;
  QStringList prompts() const;
};
