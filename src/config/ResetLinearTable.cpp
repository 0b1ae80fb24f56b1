#include "shell/FrmMain.h"

// Placeholder until Reset linear table is built.
void FrmMain::btnResetLin_Click() {}
