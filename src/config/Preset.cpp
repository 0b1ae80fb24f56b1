#include "shell/FrmMain.h"

// Placeholder until Preset is built.
void FrmMain::btnPreset7K4_Click() {}
