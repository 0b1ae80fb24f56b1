#pragma once
// The station alone: scripted instruments on open ports (COM1 and COM2), a
// fake clock, a scripted operator and inputs, and a recording journal. No
// widget anywhere.

#include <memory>
#include <set>

#include "core/Station.h"
#include "support/RecordingJournal.h"
#include "support/ScriptedInstruments.h"
#include "support/ScriptedOperator.h"

struct StationRig {
  StationRig() {
    port7K4.taken = &taken;
    port9M2.taken = &taken;
    // As startup leaves them: one character a read.
    int n = 1;
    for (ScriptedPort* p : {&port7K4, &port9M2}) {
      p->setCommPort(n++);
      p->setInputLen(1);
      p->setPortOpen(true);
    }
    station.setJournal(&journal);
  }

  FakeClock clock;
  std::set<int> taken;
  ScriptedPort port7K4{clock};
  ScriptedPort port9M2{clock};
  ScriptedOperator op;
  ScriptedInputs inputs;
  RecordingJournal journal;
  core::Station station{{&port7K4, &port9M2, &clock}, op, inputs};
};
