#include "Unit1.h"

#include "audio/Engine.h"
#include "rules/StateFiles.h"
#include "rules/StateFolder.h"
#include "ui/DesignFonts.h"
#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/Label.h"
#include "ui/controls/RunHandler.h"
#include "ui/controls/Slider.h"

#include <QPushButton>

namespace {

using equalizer::kBands;

const QString kSettingsFile = QStringLiteral("Settings.ini");
constexpr int kClientWidth = 317;
constexpr int kClientHeight = 246;
constexpr int kSliderLefts[kBands] = {16, 45, 75, 105, 135, 165, 195, 225, 255, 285};
constexpr int kLabelLefts[kBands] = {17, 48, 77, 107, 137, 167, 197, 228, 258, 287};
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

TForm1::TForm1(TMainForm* player, QWidget* parent) : QWidget(parent, Qt::Window), m_player(player)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Equalizer:-"));
    // A fixed dialog frame with only a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(pixelFont(QStringLiteral("Segoe UI"), 12, false));
    setDesignColours(this, Qt::black, Qt::black);
    setAutoFillBackground(true);
    createControls();
    runHandler([this] { FormCreate(); });
}

void TForm1::createControls()
{
    for (int band = 0; band < kBands; ++band) {
        auto* slider = new Slider(Qt::Vertical, kLowestGain, kHighestGain, 0, this);
        slider->setObjectName(QStringLiteral("TrackBar%1").arg(band + 1));
        slider->setProperty("Tag", band);
        slider->setGeometry(kSliderLefts[band], 27, 24, 150);
        // The minimum at the top: up means more gain, by mouse, keys and wheel alike.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
        slider->setTickPosition(QSlider::NoTicks);
        slider->onChange = [this, slider] { TrackBar1Change(slider); };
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

    const auto button = [this](const char* name, const char* caption, int left, void (TForm1::*handler)()) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 213, 75, 25);
        b->setFont(font());
        connect(b, &QPushButton::clicked, this, [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
        return b;
    };
    Button2 = button("Button2", "UP", 17, &TForm1::Button2Click);
    Button1 = button("Button1", "FLAT", 120, &TForm1::Button1Click);
    Button3 = button("Button3", "DOWN", 223, &TForm1::Button3Click);

    // Labels size to their captions, as the design's labels do, and grow to the right.
    for (Label* label : BandLabels)
        label->setAutoSize(true);
    Label11->setAutoSize(true);
    Label12->setAutoSize(true);
}

void TForm1::FormCreate() { LoadEqualizerSettings(); }

bool TForm1::FormClose()
{
    if (SaveEqualizerSettings())
        return true;
    dialogs().showMessage(QStringLiteral("Unable to write to %1").arg(state::file(kSettingsFile)));
    return false;
}

// The file's bands and slider positions. A band's gain then follows its slider, so what the slider
// shows is what plays; a slider without a stored position stays where it is.
void TForm1::LoadEqualizerSettings()
{
    const auto stored = equalizer::readBands(state::readIni(state::file(kSettingsFile)), QLocale());
    for (int band = 0; band < kBands; ++band) {
        BandParams[band] = stored[band].params;
        TrackBars[band]->setPosition(stored[band].position.value_or(TrackBars[band]->position()));
        // Also for a slider that did not move, and so ran no change handler.
        TrackBar1Change(TrackBars[band]);
    }
}

bool TForm1::SaveEqualizerSettings()
{
    const QString path = state::file(kSettingsFile);
    IniFile ini = state::readIni(path);
    std::array<int, kBands> positions;
    for (int band = 0; band < kBands; ++band)
        positions[band] = TrackBars[band]->position();
    equalizer::writeBands(ini, BandParams, positions, QLocale());
    return !state::writeWhole(path, ini.toBytes());
}

audio::Engine* TForm1::engine() const { return m_player ? m_player->engine() : nullptr; }

void TForm1::SetEqualizer(audio::Handle AStream)
{
    audio::Engine* engine = this->engine();
    for (int band = 0; band < kBands; ++band) {
        BandEffects[band] = engine ? engine->addEffect(AStream, audio::kParamEqEffect, 0) : 0;
        applyBand(band);
    }
}

void TForm1::applyBand(int band)
{
    audio::Engine* engine = this->engine();
    const audio::Handle fx = BandEffects[band];
    if (!engine || fx == 0 || engine->setEffectParameters(fx, BandParams[band]))
        return;
    // A centre or bandwidth the engine cannot honour (a hand-edited file): the band keeps what its
    // effect holds, with the slider's gain, so the slider still works and the file heals when saved.
    audio::ParamEq held;
    if (engine->effectParameters(fx, held)) {
        held.gain = BandParams[band].gain;
        BandParams[band] = held;
        engine->setEffectParameters(fx, held);
    }
}

void TForm1::TrackBar1Change(Slider* Sender)
{
    const int band = Sender->property("Tag").toInt();
    const int gain = -Sender->position();
    if (auto* label = findChild<Label*>(QStringLiteral("Label%1").arg(band + 1), Qt::FindDirectChildrenOnly))
        label->setCaption(QString::number(gain));
    BandParams[band].gain = float(gain);
    applyBand(band);
}

void TForm1::moveSliders(int (*to)(int position))
{
    for (Slider* slider : TrackBars)
        slider->setPosition(to(slider->position()));
}

void TForm1::Button1Click() { moveSliders([](int) { return 0; }); }
void TForm1::Button2Click() { moveSliders([](int p) { return p - 1; }); }
void TForm1::Button3Click() { moveSliders([](int p) { return p + 1; }); }

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_player && m_player->isVisible())
        move(m_player->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    closeUnlessRefused(event, [this] { return FormClose(); });
}
