#include "ui/MainUnit.h"

#include <QApplication>

void TMainForm::SpeedButton1Click() {}

void TMainForm::SpeedButton3Click() {}

void TMainForm::SpeedButton4Click() {}

void TMainForm::SpeedButton5Click() {}

void TMainForm::SpeedButton6Click() {}

void TMainForm::SpeedButton7Click()
{
    close();
    QApplication::quit();
}

void TMainForm::FirstClick() {}

void TMainForm::LastClick() {}

void TMainForm::ListBox3DblClick() {}

void TMainForm::Action12Execute()
{
    if (QWidget* equalizer = equalizerWindow()) {
        equalizer->show();
        equalizer->raise();
        equalizer->activateWindow();
    }
}
