#include "ui/MainUnit.h"

void TMainForm::LoadPlaylist1Click() {}

void TMainForm::SavePlayListAs() {}

void TMainForm::Button2Click() {}

void TMainForm::DeleteSelectedSong1Click() {}
