#include "shell/FrmMain.h"

// Placeholders until port selection is built.
void FrmMain::Comm7K4_Click() {}
void FrmMain::Comm9M2_Click() {}
void FrmMain::lstFlowTol_Click() {}
void FrmMain::lst7K4Averages_Click() {}
