/*
 * Shows the player's bands as vertical sliders and lets the user move them. Control runs in a
 * loop: a slider's change handler calls bandSliderMoved(), which calls the player's moveBand(),
 * and the player's bandChanged signal calls showBand(), which sets the label and the slider.
 * Positions are minus the gain throughout, from -12 for +12 dB to 12 for -12 dB. The three buttons
 * move the sliders, not the player, and so take the same path. The bands are read at the end of
 * construction and written by saveOnClose().
 */
#include "EqualizerWindow.h"

#include "Accessibility.h"
#include "DesignFonts.h"
#include "commands/Dialogs.h"
#include "controls/Label.h"
#include "controls/RunHandler.h"
#include "controls/Slider.h"
#include "playback/Player.h"
#include "state/EqualizerSettings.h"

#include <QPushButton>

namespace {

using equalizer::kBands;

constexpr int kEqualizerWidth = 317;
constexpr int kEqualizerHeight = 246;
constexpr int kSliderLefts[kBands] = {16, 45, 75, 105, 135, 165, 195, 225, 255, 285};
constexpr int kLabelLefts[kBands] = {17, 48, 77, 107, 137, 167, 197, 228, 258, 287};
// These two serve as the limits of the slider's position although that is minus the gain. This
// works because the range is symmetric; an uneven one would have to be negated and swapped.
constexpr int kLowestGain = -12;
constexpr int kHighestGain = 12;

// The designed colours; under the visual style its own apply instead, as everywhere in the program.
void setDesignColours(QWidget* widget, QColor background, QColor text)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    widget->setPalette(p);
}

} // namespace

EqualizerWindow::EqualizerWindow(Player& player, commands::Dialogs& user, state::Folder stateFolder, QWidget* beside,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_player(player), m_user(user), m_stateFolder(std::move(stateFolder)), m_beside(beside)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Equalizer:-"));
    // A fixed dialog frame with only a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kEqualizerWidth, kEqualizerHeight);
    setFont(pixelFont(QStringLiteral("Segoe UI"), 12, false));
    setDesignColours(this, Qt::black, Qt::black);
    setAutoFillBackground(true);
    accessibility::install();
    createControls();
    // The order matters: showBand() needs the sliders and labels to exist, and connecting before
    // the load lets a bandChanged raised by it reach them.
    connect(&m_player, &Player::bandChanged, this, &EqualizerWindow::showBand);
    runHandler([this] { LoadEqualizerSettings(); });
}

namespace {

// A band as a screen reader names it: "80 Hz", "1 kHz", "16 kHz".
QString bandName(float centre)
{
    return centre < 1000 ? QStringLiteral("%1 Hz").arg(double(centre)) : QStringLiteral("%1 kHz").arg(double(centre) / 1000);
}

} // namespace

void EqualizerWindow::createControls()
{
    for (int band = 0; band < kBands; ++band) {
        auto* slider = new Slider(Qt::Vertical, kLowestGain, kHighestGain, 0, this);
        slider->setObjectName(QStringLiteral("TrackBar%1").arg(band + 1));
        // bandSliderMoved() reads this back to learn which band moved, so it must equal the
        // slider's index in TrackBars.
        slider->setProperty("Tag", band);
        slider->setGeometry(kSliderLefts[band], 27, 24, 150);
        // The minimum at the top: up means more gain, by mouse, keys and wheel alike.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
        slider->setTickPosition(QSlider::NoTicks);
        slider->onChange = [this, slider] { bandSliderMoved(slider); };
        slider->setAccessibleName(bandName(m_player.bands().BandParams[band].center));
        // The position is minus the gain.
        slider->spokenSign = -1;
        // Position -3 reads "+3 dB", 0 reads "0 dB" and 4 reads "-4 dB", the minus coming from the
        // number itself.
        slider->describeValue = [](int position) {
            return QStringLiteral("%1%2 dB").arg(position < 0 ? QStringLiteral("+") : QString()).arg(-position);
        };
        TrackBars[band] = slider;

        auto* label = new Label(QStringLiteral("0"), this);
        label->setObjectName(QStringLiteral("Label%1").arg(band + 1));
        label->setProperty("Tag", band);
        label->move(kLabelLefts[band], 185);
        label->setFont(pixelFont(QStringLiteral("Tahoma"), 13, true));
        setDesignColours(label, Qt::black, Qt::black);
        BandLabels[band] = label;
    }
    // The window's face is set on each text, as a style sheet stops fonts from passing down.
    Label11 = new Label(QStringLiteral("BASS"), this);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->move(16, 8);
    Label12 = new Label(QStringLiteral("TREBLE"), this);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label12->move(251, 8);
    for (Label* label : {Label11, Label12})
        label->setFont(font());

    const auto button = [this](const char* name, const char* caption, int left, void (EqualizerWindow::*handler)()) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 213, 75, 25);
        b->setFont(font());
        // this and handler are captured by value, as a click comes long after the button lambda
        // has returned.
        connect(b, &QPushButton::clicked, this, [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
        return b;
    };
    Button2 = button("Button2", "UP", 17, &EqualizerWindow::allBandsUp);
    Button1 = button("Button1", "FLAT", 120, &EqualizerWindow::flatten);
    Button3 = button("Button3", "DOWN", 223, &EqualizerWindow::allBandsDown);

    // Labels size to their captions, as the design's labels do, and grow to the right.
    for (Label* label : BandLabels)
        label->setAutoSize(true);
    Label11->setAutoSize(true);
    Label12->setAutoSize(true);
}

bool EqualizerWindow::saveOnClose()
{
    if (SaveEqualizerSettings())
        return true;
    m_user.showMessage(QStringLiteral("Unable to write to %1").arg(state::equalizerSettingsPath(m_stateFolder)));
    return false;
}

void EqualizerWindow::LoadEqualizerSettings() { m_player.setBands(state::readEqualizerSettings(m_stateFolder, m_player.bands())); }

bool EqualizerWindow::SaveEqualizerSettings() { return state::writeEqualizerSettings(m_stateFolder, m_player.bands()); }

void EqualizerWindow::showBand(int band)
{
    const int position = m_player.bands().positions[band];
    BandLabels[band]->setCaption(QString::number(-position));
    // The slider runs its change handler only when it moves, so showing a band at the position its
    // slider already has starts no second round.
    TrackBars[band]->setPosition(position);
}

void EqualizerWindow::bandSliderMoved(Slider* slider)
{
    m_player.moveBand(slider->property("Tag").toInt(), slider->position());
}

// The clamp works on each slider alone, so differences between bands can be lost at the ends: with
// bands at +12 and +10 dB, two steps up leave both at +12, and two steps down then give +10 and
// +10.
void EqualizerWindow::moveSliders(int (*to)(int position))
{
    for (Slider* slider : TrackBars)
        slider->setPosition(to(slider->position()));
}

void EqualizerWindow::flatten() { moveSliders([](int) { return 0; }); }
// Up subtracts because the position is minus the gain: -3 (+3 dB) becomes -4 (+4 dB).
void EqualizerWindow::allBandsUp() { moveSliders([](int p) { return p - 1; }); }
void EqualizerWindow::allBandsDown() { moveSliders([](int p) { return p + 1; }); }

void EqualizerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done at each show, so a place the user dragged the window to is given up when it is next
    // opened. Half of its own frame is taken off to make the centres meet: a centre at x = 500 and
    // a frame 317 wide put the left edge at 500 - 158 = 342.
    if (m_beside && m_beside->isVisible())
        move(m_beside->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

void EqualizerWindow::closeEvent(QCloseEvent* event)
{
    closeUnlessRefused(event, [this] { return saveOnClose(); });
}
