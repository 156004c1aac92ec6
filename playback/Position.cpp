#include "ui/MainUnit.h"

void TMainForm::Timer1Timer() {}

void TMainForm::JvProgressBar1MouseDown(Qt::MouseButton, int, int) {}

void TMainForm::JvProgressBar1MouseMove(int, int) {}

void TMainForm::JvProgressBar1MouseUp(Qt::MouseButton, int, int) {}

void TMainForm::TrackBarVolumeChange() {}
