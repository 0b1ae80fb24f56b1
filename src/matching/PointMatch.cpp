#include "shell/FrmMain.h"

// Placeholder until the calibration point match is built.
void FrmMain::btnSet_Click(int) {}
void FrmMain::btnAbort_Click() { mdl.blnAbort = true; }
