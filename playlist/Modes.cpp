#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/Command.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Label.h"
#include "ui/controls/ListBox.h"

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

// Shuffle toggle: stops, rebuilds the play order (random or in list order) and plays its first entry.
void TMainForm::ShuffleON1Click()
{
    if (!ShowEmpty())
        return;
    SpeedButton3Click();
    const bool on = !CheckBox1->isChecked();
    CheckBox1->setChecked(on); // runs the play-order builder
    showShuffleMode();
    dialogs().showMessage(on ? QStringLiteral("Shuffle Mode ON") : QStringLiteral("Shuffle Mode OFF"));
    ListBox2->setSelectedIndex(0);
    ListBox2Click();
    dialogs().showMessage(QStringLiteral("PlayList Order Rearranged.\r\nCliick OK To start Play"));
    SpeedButton1Click();
}

// Loop toggle: only the flag and its displays change; a playing track plays on.
void TMainForm::RepeatPlayList1Click()
{
    if (!ShowEmpty())
        return;
    const bool on = !CheckBox2->isChecked();
    CheckBox2->setChecked(on);
    showLoopMode();
    dialogs().showMessage(on ? QStringLiteral("Loop Mode ON") : QStringLiteral("Loop Mode OFF"));
}
