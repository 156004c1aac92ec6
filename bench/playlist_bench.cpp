// Playlist operations at scale, in the real window (offscreen): the duplicate test and find-exact at
// 100,000 tracks, Add Folder on a folder of 10,000 tracks, and a shuffle of 100,000.
#include "playback/Seams.h"
#include "support/RecordingDialogs.h"
#include "ui/Application.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

namespace {

struct Window {
    Window()
    {
        player::setEngineFactory([] { return audio::Engine::openOffline(44100); });
        form = std::make_unique<TMainForm>();
    }
    void fill(int n)
    {
        QStringList paths, titles, order;
        for (int i = 0; i < n; ++i) {
            paths << QStringLiteral("/music/album %1/track %2.mp3").arg(i / 12).arg(i);
            titles << QStringLiteral("track %1.mp3").arg(i);
            order << QString::number(i);
        }
        form->ListBox1->addEntries(paths);
        form->ListBox3->addEntries(titles);
        form->ListBox2->addEntries(order);
    }
    RecordingDialogs dialogs;
    std::unique_ptr<TMainForm> form;
};

void duplicateTestAt100k(benchmark::State& state)
{
    Window w;
    w.fill(100000);
    int i = 0;
    for (auto _ : state) {
        // A track near the end, in other letter case: a full search if done linearly.
        benchmark::DoNotOptimize(w.form->ListBox1->findExact(QStringLiteral("/MUSIC/ALBUM 8000/TRACK %1.MP3").arg(96000 + i++ % 12)));
    }
}

void addFolderOf10k(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 10000; ++i)
        std::ofstream((dir.path() + QStringLiteral("/song %1.mp3").arg(i)).toStdString());
    Window w;
    for (auto _ : state) {
        w.dialogs.folderChoices.push_back(dir.path());
        w.form->AddFolder1Click();
    }
    state.counters["tracks"] = w.form->ListBox1->entryCount();
}

void shuffleOf100k(benchmark::State& state)
{
    Window w;
    w.fill(100000);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        w.form->CheckBox1->setChecked(on); // rebuilds the order, shuffled or sequential
    }
}

} // namespace

BENCHMARK(duplicateTestAt100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(addFolderOf10k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(shuffleOf100k)->Unit(benchmark::kMillisecond)->Iterations(6);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
