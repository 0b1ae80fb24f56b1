#pragma once
// The lookup tables and flags shared by the window's operations. Filled once
// at startup and never changed afterwards (but for the flags and the reply).

#include <QString>
#include <array>

struct mdlProcedures {
  std::array<QString, 34> strFlowUnits;  // index = register 10 = cboFlowUnits row
  std::array<QString, 7> strDPUnits;     // index = register 03
  // Row = cbo7K4Model row; element 0 DP high (05), 1 DP low on the CZ
  // scale (04), 2 range-model constants (32). Each a whole command with CR.
  std::array<std::array<QString, 3>, 7> strModelPresets;
  bool blnFullRead = true;
  bool blnAbort = false;
  QString strLastReply;  // the latest reply, as stored by the operation

  // Fills the three tables and sets the flags to their start values.
  void fillTables();
};
