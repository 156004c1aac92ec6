// Playlist operations at scale, in the real window (offscreen): the duplicate test and find-exact at
// 100,000 tracks, Add Folder on a folder of 10,000 tracks, a shuffle of 100,000, a start that restores
// a saved playlist of 100,000 with the window shown, and Load Playlist of an M3U of 10,000 lines.
#include "state/StateFolder.h"
#include "support/PlayerStack.h"
#include "ui/Application.h"
#include "playlist/Playlist.h"
#include "ui/MainWindow.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>

namespace {

// Member order matters: the stack is built first and destroyed last, because the window is
// constructed on its commands and the dialogs reference points into it.
struct Window {
    void fill(int n)
    {
        QStringList paths, order;
        // Twelve tracks share an album, so track 96000 lies in album 8000. The order is simply 0
        // to n - 1, one entry for each path.
        for (int i = 0; i < n; ++i) {
            paths << QStringLiteral("/music/album %1/track %2.mp3").arg(i / 12).arg(i);
            order << QString::number(i);
        }
        form->playlist()->restore(paths, order);
    }
    PlayerStack stack;
    RecordingDialogs& dialogs = stack.user;
    std::unique_ptr<MainWindow> form = std::make_unique<MainWindow>(stack.commands);
    commands::Commands* commands = &stack.commands;
};

void duplicateTestAt100k(benchmark::State& state)
{
    Window w;
    w.fill(100000);
    int i = 0;
    // The number cycles through 96000 to 96011, and 96011 / 12 is still 8000, so every path looked
    // up is one that fill made, differing only in case.
    for (auto _ : state) {
        // A track near the end, in other letter case: a full search if done linearly.
        benchmark::DoNotOptimize(w.form->ListBox1->findExact(QStringLiteral("/MUSIC/ALBUM 8000/TRACK %1.MP3").arg(96000 + i++ % 12)));
    }
}

void addFolderOf10k(benchmark::State& state)
{
    QTemporaryDir dir;
    // The temporary stream creates an empty file and closes it at once.
    for (int i = 0; i < 10000; ++i)
        std::ofstream((dir.path() + QStringLiteral("/song %1.mp3").arg(i)).toStdString());
    Window w;
    // All runs share one window that is not cleared here, so a later run starts with whatever the
    // earlier ones left in the list.
    for (auto _ : state) {
        // The answer is queued before the command that asks for a folder, one for each run.
        w.dialogs.folderChoices.push_back(dir.path());
        w.commands->addFolder();
    }
    state.counters["tracks"] = w.form->ListBox1->entryCount();
}

void shuffleOf100k(benchmark::State& state)
{
    Window w;
    w.fill(100000);
    // Flipped before each call, so every run asks for a change; six runs give three shuffles and
    // three returns to sequential order, and the reported time averages both kinds.
    bool on = false;
    for (auto _ : state) {
        on = !on;
        w.form->CheckBox1->setChecked(on); // rebuilds the order, shuffled or sequential
    }
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

void startRestoring100k(benchmark::State& state)
{
    QByteArray paths, order;
    for (int i = 0; i < 100000; ++i) {
        paths += QStringLiteral("/music/album %1/track %2.mp3\r\n").arg(i / 12).arg(i).toUtf8();
        // The saved order is the reverse of the path list: 99999 first, 0 last.
        order += QByteArray::number(99999 - i) + "\r\n";
    }
    const QTemporaryDir stateFolder; // the saved files of these runs, never beside the program
    const state::Folder folder(stateFolder.path());
    writeFile(folder.file("playlist.txt"), paths);
    writeFile(folder.file("playlist2.txt"), order);
    writeFile(folder.file("MyPref.Ini"), "[Check]\r\nList2=0\r\nRepeat=1\r\n[Items]\r\nBox2=50000\r\nVolume=70\r\n");
    for (auto _ : state) {
        // Built inside the loop, so each run times a whole start, and also the teardown of window
        // and stack at the end of the scope.
        PlayerStack stack(stateFolder.path());
        MainWindow form(stack.commands);
        form.show();
        // Handles the events already pending after show, so their work counts towards the start.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(form.ListBox1->selectedIndex());
        state.counters["tracks"] = form.ListBox1->entryCount();
    }
}

void loadM3uOf10k(benchmark::State& state)
{
    QTemporaryDir dir;
    QByteArray lines = "#EXTM3U\r\n";
    for (int i = 0; i < 10000; ++i) {
        const QString path = dir.path() + QStringLiteral("/song %1.mp3").arg(i);
        std::ofstream(path.toStdString());
        lines += "#EXTINF:180,Artist - Song " + QByteArray::number(i) + "\r\n" + path.toUtf8() + "\r\n";
    }
    writeFile(dir.path() + "/list.m3u", lines);
    Window w;
    for (auto _ : state) {
        w.dialogs.fileNameChoices.push_back(dir.path() + "/list.m3u");
        w.commands->loadPlaylist();
    }
    state.counters["tracks"] = w.form->ListBox1->entryCount();
}

} // namespace

// The library picks the run count here, since a lookup leaves the list unchanged; the benchmarks
// below fix theirs.
BENCHMARK(duplicateTestAt100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(addFolderOf10k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(shuffleOf100k)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(startRestoring100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(loadM3uOf10k)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // Must precede the application object, since Qt chooses its platform plugin when that is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it outlives it.
    RecordingDialogs errors;
    Application app(argc, argv, errors);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
