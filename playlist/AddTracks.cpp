#include "ui/MainUnit.h"

void TMainForm::AddFolder1Click() {}

void TMainForm::AddFolder2Click() {}

void TMainForm::WMCopyData(const QString&) {}
