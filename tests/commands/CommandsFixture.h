#pragma once

#include "audio/Engine.h"
#include "commands/Commands.h"
#include "state/StateFolder.h"
#include "support/AudioFixtures.h"
#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "playback/Player.h"
#include "playlist/Playlist.h"
#include "ui/MainWindow.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/Command.h"
#include "ui/controls/CommandList.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Label.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Memo.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"
#include "ui/controls/StatusBar.h"
#include "ui/controls/Timer.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

// The commands and the player window over an offline engine in virtual time, with a scripted user:
// every wait of the player renders that much sound, so a test sees exactly what a listener would hear
// after it. With queueFrames, the engine's output holds that much before it is heard and replaces it
// for every change, as a sound server does.
class PlayerTest : public ::testing::Test {
protected:
    static constexpr int kRate = 44100;

    explicit PlayerTest(int queueFrames = 0) : m_queueFrames(queueFrames)
    {
        dialogs.modalWidgetOpen = [] { return QApplication::activeModalWidget() != nullptr; };
        start();
    }
    ~PlayerTest() override { stopRun(); }

    // A new run of the player: a playlist, a player, the commands and the window, all made anew (as a
    // start of the program makes them), with the scripted user and the state folder kept.
    void start(const QString& commandLineFile = {})
    {
        stopRun();
        m_playlist = std::make_unique<Playlist>();
        m_player = std::make_unique<Player>(Player::Parts {[this] {
                                                               auto engine = audio::Engine::openOffline(kRate, m_queueFrames);
                                                               m_engine = engine.get();
                                                               return engine;
                                                           },
                                                           [this](int ms) {
                                                               waits.push_back(ms);
                                                               if (renderWaits)
                                                                   render(ms);
                                                           }});
        m_commands = std::make_unique<commands::Commands>(*m_playlist, *m_player, dialogs, stateFolder(), commandLineFile);
        commands = m_commands.get();
        form = std::make_unique<MainWindow>(*m_commands);
    }

    audio::Engine& engine() { return *m_engine; }

    // Renders ms of sound in virtual time and keeps it.
    void render(int ms)
    {
        std::vector<float> out(size_t(ms) * kRate / 1000 * 2);
        m_engine->render(out.data(), int(out.size() / 2));
        heard.insert(heard.end(), out.begin(), out.end());
        clockMs += ms;
    }
    // Renders and then lets the window handle what the engine's threads handed it (a track's end).
    void play(int ms)
    {
        render(ms);
        QCoreApplication::processEvents();
    }

    std::filesystem::path track(const std::string& name, double seconds, double frequency = 440)
    {
        const auto path = dir / name;
        if (!std::filesystem::exists(path))
            fixtures::writeFlac(path, std::llround(seconds * kRate), kRate, 2, 16, fixtures::sine(frequency, kRate));
        return path;
    }
    static QString q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    // Fills the playlist directly, as a restored one would be, with an order of its own.
    void setPlaylist(const std::vector<std::filesystem::path>& paths, const std::vector<int>& order = {})
    {
        QStringList all, orderLines;
        for (const auto& p : paths)
            all.append(q(p));
        for (size_t i = 0; i < paths.size(); ++i)
            orderLines.append(QString::number(order.empty() ? int(i) : order[i]));
        form->playlist()->restore(all, orderLines);
    }

    static QStringList entries(const ListBox* list)
    {
        QStringList all;
        for (int i = 0; i < list->entryCount(); ++i)
            all << list->entry(i);
        return all;
    }
    QString panel(int i) const { return form->StatusBar1->panelText(i); }
    QString playing() const { return form->player()->CurrentStream() ? form->Memo1->text() : QString(); }
    // RMS of what was heard over [fromMs, toMs).
    double level(int fromMs, int toMs) const
    {
        double sum = 0;
        const size_t from = size_t(fromMs) * kRate / 1000, to = size_t(toMs) * kRate / 1000;
        for (size_t i = from; i < to && 2 * i < heard.size(); ++i)
            sum += double(heard[2 * i]) * heard[2 * i];
        return std::sqrt(sum / double(to - from));
    }

    RecordingDialogs dialogs;
    fixtures::TempDir dir;
    // Where the player's files are saved and read: a folder of each test's own, unless it names one.
    fixtures::TempDir stateDir;
    QString stateFolderPath = q(stateDir.path());
    state::Folder stateFolder() const { return state::Folder(stateFolderPath); }
    std::vector<int> waits;
    std::vector<float> heard;
    int clockMs = 0;
    // Each wait renders that much sound; off once there is nothing left to render to.
    bool renderWaits = true;
    commands::Commands* commands = nullptr;
    std::unique_ptr<MainWindow> form;

private:
    void stopRun()
    {
        form.reset();
        m_commands.reset();
        m_player.reset();
        m_playlist.reset();
    }

    int m_queueFrames = 0;
    audio::Engine* m_engine = nullptr;
    std::unique_ptr<Playlist> m_playlist;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<commands::Commands> m_commands;
};
