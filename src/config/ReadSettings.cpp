#include "shell/FrmMain.h"

// Placeholder until Read settings is built.
void FrmMain::btnGet7K4_Click() {
  Operation op(*this);
  if (!op) return;
  ReadSettings();
}

void FrmMain::ReadSettings() {}
