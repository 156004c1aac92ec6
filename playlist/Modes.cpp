#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/Command.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Label.h"

void TMainForm::showShuffleMode()
{
    const bool on = CheckBox1->isChecked();
    JvLabel1->setCaption(on ? QStringLiteral("Shuffle \u2713") : QStringLiteral("Shuffle X"));
    ShuffleBtn->setPressed(on);
    Action10->setChecked(on);
}

void TMainForm::showLoopMode()
{
    const bool on = CheckBox2->isChecked();
    JvLabel2->setCaption(on ? QStringLiteral("Loop \u2713") : QStringLiteral("Loop X"));
    Action11->setChecked(on);
}

void TMainForm::ShuffleON1Click() {}

void TMainForm::RepeatPlayList1Click() {}
