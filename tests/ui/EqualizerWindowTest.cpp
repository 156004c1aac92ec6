#include "ui/EqualizerWindow.h"
#include "commands/CommandsFixture.h"
#include "state/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <cmath>

namespace {

using equalizer::kBands;

class EqualizerTest : public PlayerTest {
protected:
    EqualizerTest()
    {
        QFile::remove(settingsPath());
        createEqualizer();
    }
    ~EqualizerTest() override
    {
        form->setEqualizerWindow(nullptr);
        eq.reset();
    }
    // As at start-up: the window reads "Settings.ini" when it is created.
    void createEqualizer()
    {
        form->setEqualizerWindow(nullptr);
        eq = std::make_unique<EqualizerWindow>(*form->player(), dialogs, stateFolder(), form.get());
        form->setEqualizerWindow(eq.get());
    }
    QString settingsPath() const { return stateFolder().file("Settings.ini"); }
    void writeSettings(const QByteArray& text) const
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void startTrack(double frequency, int path = 0)
    {
        if (form->ListBox1->entryCount() == 0)
            setPlaylist({track("low.flac", 20, frequency), track("next.flac", 20, frequency)});
        form->ListBox3->setSelectedIndex(path);
        commands->followTitleSelection();
        commands->play();
        ASSERT_NE(form->player()->CurrentStream(), 0u);
    }
    audio::ParamEq effectBand(int band)
    {
        audio::ParamEq p;
        EXPECT_TRUE(engine().effectParameters(form->player()->BandEffects()[band], p)) << "band " << band;
        return p;
    }
    std::vector<int> positions() const
    {
        std::vector<int> all;
        for (Slider* s : eq->TrackBars)
            all.push_back(s->position());
        return all;
    }
    QStringList captions() const
    {
        QStringList all;
        for (Label* l : eq->BandLabels)
            all << l->caption();
        return all;
    }
    // Counts the change handler's runs from now on.
    int& countChanges()
    {
        for (Slider* s : eq->TrackBars) {
            auto handler = s->onChange;
            s->onChange = [this, handler] { ++changes; handler(); };
        }
        return changes;
    }
    static double dB(double ratio) { return 20 * std::log10(ratio); }

    std::unique_ptr<EqualizerWindow> eq;
    int changes = 0;
};

TEST_F(EqualizerTest, WithNoSettingsFileTheFirstTrackGetsTheTenDefaultBandsFlat)
{
    EXPECT_EQ(captions(), QStringList(kBands, "0"));
    EXPECT_EQ(form->player()->BandEffects(), (std::array<audio::Handle, kBands> {}));
    startTrack(440);
    const float centres[kBands] = {80, 170, 310, 600, 1000, 3000, 7000, 12000, 14000, 16000};
    for (int band = 0; band < kBands; ++band) {
        const audio::ParamEq p = effectBand(band);
        EXPECT_EQ(p.center, centres[band]);
        EXPECT_EQ(p.bandwidth, 18.0f);
        EXPECT_EQ(p.gain, 0.0f);
    }
    EXPECT_EQ(eq->windowTitle(), "Equalizer:-");
    EXPECT_EQ(eq->size(), QSize(317, 246));
}

// Offline render of the played track: a 1 kHz tone rises by the band's 12 dB the moment the 1 kHz
// slider reaches the top, and a tone far below the band stays as it was.
TEST_F(EqualizerTest, ABandAtTheTopRaisesItsCentreByTwelveDecibels)
{
    for (const auto& [frequency, expectedDb] : {std::pair {1000.0, 12.0}, std::pair {100.0, 0.0}}) {
        SCOPED_TRACE(frequency);
        commands->stop();
        form->playlist()->clear();
        eq->flatten();
        setPlaylist({track("tone" + std::to_string(int(frequency)) + ".flac", 20, frequency)});
        startTrack(frequency);
        const int start = clockMs;
        play(3000);
        const double flat = level(start + 2500, start + 3000);
        eq->TrackBars[4]->setPosition(-12);
        EXPECT_EQ(eq->BandLabels[4]->caption(), "12");
        play(1000);
        EXPECT_NEAR(dB(level(start + 3500, start + 4000) / flat), expectedDb, 0.5);
    }
}

TEST_F(EqualizerTest, SliderMovesStayInEffectOnTheNextTrack)
{
    // Before any track, while one plays, and after Stop: each move is in the band table and the next
    // track plays it, with the slider showing what plays.
    eq->TrackBars[0]->setPosition(-5);
    startTrack(80);
    EXPECT_EQ(effectBand(0).gain, 5.0f);

    eq->TrackBars[1]->setPosition(-12);
    EXPECT_EQ(effectBand(1).gain, 12.0f);
    commands->next(); // Next: a new stream, new effects
    EXPECT_EQ(effectBand(0).gain, 5.0f);
    EXPECT_EQ(effectBand(1).gain, 12.0f);
    EXPECT_EQ(eq->TrackBars[1]->position(), -12);

    commands->stop();
    eq->TrackBars[2]->setPosition(3);
    EXPECT_EQ(form->player()->bands().BandParams[2].gain, -3.0f);
    startTrack(80, 0);
    EXPECT_EQ(effectBand(2).gain, -3.0f);
    EXPECT_EQ(effectBand(0).gain, 5.0f);
}

TEST_F(EqualizerTest, UpDownAndFlatMoveEverySliderThatCanMoveAndNoOther)
{
    int& runs = countChanges();
    eq->flatten(); // all at 0 already
    EXPECT_EQ(runs, 0);
    for (int press = 1; press <= 13; ++press) {
        runs = 0;
        eq->Button2->click();
        EXPECT_EQ(runs, press <= 12 ? kBands : 0) << "press " << press;
    }
    EXPECT_EQ(positions(), std::vector<int>(kBands, -12));
    EXPECT_EQ(captions(), QStringList(kBands, "12"));

    eq->TrackBars[9]->setPosition(12);
    runs = 0;
    eq->allBandsDown(); // DOWN: the bottom slider stays
    EXPECT_EQ(runs, kBands - 1);
    EXPECT_EQ(positions().front(), -11);
    EXPECT_EQ(positions().back(), 12);
    EXPECT_EQ(captions().back(), "-12");

    runs = 0;
    eq->Button1->click();
    EXPECT_EQ(runs, kBands);
    EXPECT_EQ(captions(), QStringList(kBands, "0"));
    EXPECT_EQ(form->player()->bands().BandParams[9].gain, 0.0f);

    // Up on the keyboard moves the thumb up, which is more gain.
    eq->show();
    eq->TrackBars[3]->setFocus();
    QTest::keyClick(eq->TrackBars[3], Qt::Key_Up);
    EXPECT_EQ(eq->BandLabels[3]->caption(), "1");
}

TEST_F(EqualizerTest, StoredSettingsOutOfRangeOrDamagedFallBackPerValue)
{
    writeSettings("[Equalizer]\r\nFreq0=abc\r\nGain0=\r\nFreq2=250\r\nBandwidth2=twelve\r\nGain5=-4\r\n"
                  "[TrackBars]\r\nPosition3=40\r\nPosition4=-99\r\nPosition6=x\r\nPosition7=$A\r\n");
    createEqualizer();
    EXPECT_EQ(positions(), std::vector<int>({0, 0, 0, 12, -12, 4, 0, 10, 0, 0}));
    EXPECT_EQ(captions(), QStringList({"0", "0", "0", "-12", "12", "-4", "0", "-10", "0", "0"}));
    EXPECT_EQ(form->player()->bands().BandParams[0].center, 80.0f);
    EXPECT_EQ(form->player()->bands().BandParams[2].center, 250.0f);
    EXPECT_EQ(form->player()->bands().BandParams[2].bandwidth, 18.0f);
    // Each band plays what its slider shows.
    for (int band = 0; band < kBands; ++band)
        EXPECT_EQ(form->player()->bands().BandParams[band].gain, float(-positions()[band])) << band;
}

// A hand-edited centre or bandwidth the engine cannot honour: the band keeps what its effect holds,
// and its slider still sets the gain.
TEST_F(EqualizerTest, ABandTheEngineRefusesStillFollowsItsSlider)
{
    writeSettings("[Equalizer]\r\nFreq0=5\r\nBandwidth1=40\r\n");
    createEqualizer();
    startTrack(80);
    for (int band : {0, 1}) {
        eq->TrackBars[band]->setPosition(-12);
        EXPECT_EQ(effectBand(band).gain, 12.0f) << band;
        EXPECT_EQ(form->player()->bands().BandParams[band].center, effectBand(band).center) << band;
        EXPECT_EQ(form->player()->bands().BandParams[band].bandwidth, effectBand(band).bandwidth) << band;
    }
    EXPECT_EQ(effectBand(2).center, 310.0f);
}

TEST_F(EqualizerTest, BandsAndSlidersComeBackAfterClosingTheWindowOrThePlayer)
{
    eq->show();
    eq->TrackBars[0]->setPosition(-7);
    eq->TrackBars[9]->setPosition(2);
    ASSERT_TRUE(eq->close());
    EXPECT_FALSE(eq->isVisible());
    createEqualizer();
    EXPECT_EQ(positions(), std::vector<int>({-7, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(form->player()->bands().BandParams[0].gain, 7.0f);

    // The window never closed this time: closing the player keeps the change all the same.
    eq->TrackBars[5]->setPosition(-3);
    form->show();
    ASSERT_TRUE(form->close());
    createEqualizer();
    EXPECT_EQ(positions(), std::vector<int>({-7, 0, 0, 0, 0, -3, 0, 0, 0, 2}));

    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Equalizer]\r\nFreq0=80\r\nGain0=7\r\nBandwidth0=18\r\nFreq1=170\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("Gain5=3\r\n"));
    EXPECT_TRUE(text.contains("[TrackBars]\r\nPosition0=-7\r\nPosition1=0\r\n"));
}

TEST_F(EqualizerTest, AFailedWriteKeepsTheWindowOpenAndSaysWhere)
{
    ASSERT_TRUE(QDir().mkpath(settingsPath())); // a folder where the file should go
    eq->show();
    eq->TrackBars[0]->setPosition(-1);
    EXPECT_FALSE(eq->close());
    EXPECT_TRUE(eq->isVisible());
    EXPECT_EQ(dialogs.messages, QStringList({"Unable to write to " + settingsPath()}));
    ASSERT_TRUE(QDir(settingsPath()).removeRecursively());
    EXPECT_TRUE(eq->close());
}

// Closing the player when only the equalizer's file cannot be written: the player's own files are
// written all the same, and the user is told which file failed before the close is abandoned.
TEST_F(EqualizerTest, AnUnwritableSettingsFileCostsNoneOfThePlayersFiles)
{
    setPlaylist({track("low.flac", 20, 80)});
    ASSERT_TRUE(QDir().mkpath(settingsPath()));
    QFile::remove(stateFolder().file("playlist.txt"));
    form->show();
    EXPECT_FALSE(form->close());
    EXPECT_EQ(dialogs.messages, QStringList({"Unable to write to " + settingsPath()}));
    EXPECT_TRUE(QFile::exists(stateFolder().file("playlist.txt")));
    EXPECT_TRUE(QFile::exists(stateFolder().file("MyPref.Ini")));
    ASSERT_TRUE(QDir(settingsPath()).removeRecursively());
}

} // namespace
