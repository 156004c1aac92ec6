#pragma once

#include "equalizer/SettingsFile.h"
#include "state/StateFolder.h"

#include <QWidget>
#include <array>

class Label;
class Player;
class QPushButton;
class Slider;
namespace commands {
class Dialogs;
}

// The equalizer window: a view of the player's ten bands, their sliders (top = +12 dB), FLAT, UP and
// DOWN. It exists from start-up, hidden until the Equalizer command shows it; it reads "Settings.ini"
// into the player's bands when it is created, and closing it hides it and saves them.
//
// The bands are the player's, with or without a track: a new track gets them as they are now, and
// the file is written when this window closes and when the player closes, so no slider move is undone
// or lost.
class EqualizerWindow : public QWidget {
    Q_OBJECT
public:
    // player: whose bands the sliders show and move; user: who is told when the file cannot be
    // written; stateFolder: where "Settings.ini" is; beside: the window this one opens centred on.
    EqualizerWindow(Player& player, commands::Dialogs& user, state::Folder stateFolder, QWidget* beside,
                    QWidget* parent = nullptr);

    // Controls. A slider's and a value label's band is their index here (and their "Tag").
    std::array<Slider*, equalizer::kBands> TrackBars {};
    std::array<Label*, equalizer::kBands> BandLabels {};
    Label* Label11; // "BASS"
    Label* Label12; // "TREBLE"
    QPushButton* Button1; // FLAT
    QPushButton* Button2; // UP
    QPushButton* Button3; // DOWN

    void LoadEqualizerSettings();
    // False when "Settings.ini" could not be written; keys are written whole or not at all.
    bool SaveEqualizerSettings();

    // False when the close is to be abandoned (the file could not be written; the user was told).
    bool saveOnClose();
    // A band's slider moved: the player's band follows.
    void bandSliderMoved(Slider* slider);
    // FLAT, UP and DOWN: every band to 0 dB, or one dB up or down.
    void flatten();
    void allBandsUp();
    void allBandsDown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    // A band's slider and value label show the player's band.
    void showBand(int band);
    // Every slider moved to where `to` puts it, left to right, each running its change handler only
    // when it moves (the slider clamps).
    void moveSliders(int (*to)(int position));

    Player& m_player;
    commands::Dialogs& m_user;
    state::Folder m_stateFolder;
    QWidget* m_beside;
};
