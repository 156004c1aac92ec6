#include "ui/MainUnit.h"

void TMainForm::FormCreate() {}

void TMainForm::FormShow() {}

void TMainForm::FormClose() {}
