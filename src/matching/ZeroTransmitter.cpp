#include "shell/FrmMain.h"

// Placeholder until zeroing is built.
void FrmMain::btnZero7K4_Click() {}
