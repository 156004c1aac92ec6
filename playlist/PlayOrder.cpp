#include "ui/MainUnit.h"

void TMainForm::CheckBox1Click() {}

void TMainForm::ListBox1Click() {}

void TMainForm::ListBox2Click() {}

void TMainForm::ListBox3Click() {}
