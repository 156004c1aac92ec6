#pragma once

#include "audio/Types.h"
#include "rules/SettingsFile.h"

#include <QWidget>
#include <array>

namespace audio {
class Engine;
}
class Label;
class QPushButton;
class Slider;
class TMainForm;

// The equalizer window: ten peaking bands on every newly started track, their sliders (top = +12 dB),
// FLAT, UP and DOWN, and "Settings.ini". It exists from start-up, hidden until the Equalizer command
// shows it; closing it hides it and saves.
//
// The band table is the truth the sliders set, with or without a track: a new track gets the bands
// as they are now, and the file is written when the window closes and when the player closes, so no
// slider move is undone or lost.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // player: whose sound output and loaded track the bands act on.
    explicit TForm1(TMainForm* player, QWidget* parent = nullptr);

    // Controls. A slider's and a value label's band is their index here (and their "Tag").
    std::array<Slider*, equalizer::kBands> TrackBars {};
    std::array<Label*, equalizer::kBands> BandLabels {};
    Label* Label11; // "BASS"
    Label* Label12; // "TREBLE"
    QPushButton* Button1; // FLAT
    QPushButton* Button2; // UP
    QPushButton* Button3; // DOWN

    // The bands as the sliders set them, and the effects they were last given to (0: none). Handles
    // of a freed track's effects are refused by the engine without effect.
    std::array<audio::ParamEq, equalizer::kBands> BandParams {};
    std::array<audio::Handle, equalizer::kBands> BandEffects {};

    // A newly started track gets the ten bands.
    void SetEqualizer(audio::Handle AStream);
    void LoadEqualizerSettings();
    // False when "Settings.ini" could not be written; keys are written whole or not at all.
    bool SaveEqualizerSettings();

    void FormCreate();
    // False when the close is to be abandoned (the file could not be written; the user was told).
    bool FormClose();
    void TrackBar1Change(Slider* Sender);
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void applyBand(int band);
    // Every slider moved to where `to` puts it, left to right, each running its change handler only
    // when it moves (the slider clamps).
    void moveSliders(int (*to)(int position));
    audio::Engine* engine() const; // none before start-up's sound output or after the close

    TMainForm* m_player;
};
