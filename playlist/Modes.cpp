#include "ui/MainUnit.h"

void TMainForm::ShuffleON1Click() {}

void TMainForm::RepeatPlayList1Click() {}
