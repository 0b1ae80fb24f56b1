#pragma once
// The checks, one function each; CheckList.cpp lists them with their
// requirements and expected results.

#include "qualify/Check.h"

namespace qualify {

// The installation (InstallationChecks.cpp).
Observed versionAndBuild(Rig& rig);
Observed installedFiles(Rig& rig);
Observed libraries(Rig& rig);
Observed simulatorInstalled(Rig& rig);

// The operations on the simulated rig, in the work order (OperationChecks.cpp).
Observed readSettings(Rig& rig);
Observed verifyAsFound(Rig& rig);
Observed preset(Rig& rig);
Observed zero(Rig& rig);
Observed matchPoint(Rig& rig);
Observed resetTable(Rig& rig);
Observed restoreTable(Rig& rig);
Observed verifyAsLeft(Rig& rig);
Observed everyWriteReadBack(Rig& rig);

// Faulty instruments (FaultChecks.cpp).
Observed silentTransmitter(Rig& rig);
Observed babblingMeter(Rig& rig);

// What is kept (RecordChecks.cpp, KillCheck.cpp).
Observed certificate(Rig& rig);
Observed recordOnDisk(Rig& rig);
Observed killDuringMatch(Rig& rig);
Observed recordChain(Rig& rig);
Observed certificateAndDcc(Rig& rig);

// The lab's own instruments, read only (InstrumentChecks.cpp).
Observed readLabInstruments(Rig& rig);
Observed verifyLabInstruments(Rig& rig);

}  // namespace qualify
