// The shuffle and loop toggles.
#include "Dialogs.h"
#include "MainUnit.h"
#include "playlist/Playlist.h"

// Shuffle toggle: stops, builds the play order anew (random or in list order) and plays its first entry.
void TMainForm::ShuffleON1Click()
{
    if (!ShowEmpty())
        return;
    SpeedButton3Click();
    const bool on = !m_playlist->shuffle();
    setShuffleFlag(on);
    showShuffleMode();
    dialogs().showMessage(on ? QStringLiteral("Shuffle Mode ON") : QStringLiteral("Shuffle Mode OFF"));
    m_playlist->select(Playlist::Column::Order, 0);
    ListBox2Click();
    dialogs().showMessage(QStringLiteral("PlayList Order Rearranged.\r\nCliick OK To start Play"));
    SpeedButton1Click();
}

// Loop toggle: only the flag and its displays change; a playing track plays on.
void TMainForm::RepeatPlayList1Click()
{
    if (!ShowEmpty())
        return;
    const bool on = !m_playlist->loop();
    m_playlist->setLoop(on);
    showLoopMode();
    dialogs().showMessage(on ? QStringLiteral("Loop Mode ON") : QStringLiteral("Loop Mode OFF"));
}
