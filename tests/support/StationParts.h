#pragma once
// What the program's main builds for the window, on the ports and the clock
// a test gives: the binding and the station, told to the record as the
// program tells it (when there is one). They outlive the window made on
// them: declare them first.

#include <memory>

#include "core/Station.h"
#include "record/report/ReadingsTarget.h"
#include "record/store/Recorder.h"
#include "window/Binding.h"

struct StationParts {
  StationParts(comms::ISerialPort& transmitter, comms::ISerialPort& meter, comms::ICommsClock& clock,
               record::store::Recorder* recorder = nullptr)
      : station({&transmitter, &meter, &clock}, binding, binding) {
    if (!recorder) return;
    station.setJournal(recorder);
    station.setReadingsEstimator(record::report::budgetEstimator(*recorder));
  }
  window::Binding binding;
  core::Station station;
};
