#pragma once

#include "Dialogs.h"
#include "state/StateFolder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class Player;
class Playlist;

namespace commands {

// Every command of the player, with the steps, waits, messages and selections each takes: the
// transport, the playlist's commands past their dialogs, the modes, the selection sync, the hand-off,
// start-up and the close that saves. The window's buttons, menus and shortcuts, the bus, a second
// start and a drop all call these; none of it needs a window. What the user is told or asked goes
// through the dialogs it is given; what only the window shows (the mode indicators, the full-path box,
// the position display) is signalled at the moment a step shows it.
//
// An error that ends a command (a list position that does not exist, an order entry that is not a
// number) is shown to the user and the program goes on. A command run from inside another one's steps
// belongs to it, and its error ends that one; a command run in a box's event loop is a command of its
// own.
class Commands : public QObject {
    Q_OBJECT
public:
    // user: who is told and asked; stateFolder: where the saved state is read at start and written at
    // close; commandLineFile: the file named on the command line, if any: such a run is a one-off
    // that neither reads nor writes the saved playlist and modes.
    Commands(Playlist& playlist, Player& player, Dialogs& user, state::Folder stateFolder,
             const QString& commandLineFile = {}, QObject* parent = nullptr);

    Playlist& playlist() const { return m_playlist; }
    Player& player() const { return m_player; }

    // Start-up: the sound output, then the saved path list and play order. Nothing is selected yet.
    void startUp();
    // Once the window is first shown: the saved modes, volume and selection, then a one-off run's file.
    void restoreSession();
    // The close: the sound output goes, then the state is saved. False (the close is abandoned) when a
    // file could not be written. Once it has succeeded, no command runs any more.
    bool saveAtClose();
    bool closed() const { return m_closed; }

    // Runs command once the thread is back in its event loop, so a caller from outside (the bus) is
    // answered first. False, and nothing runs, while a box is open or once the player has closed;
    // checked again when it is run.
    bool post(std::function<void()> command);

    // Transport.
    void play();
    void pauseOrResume();
    void stop();
    void next();
    void previous();
    void first();
    void last();
    // The title the user double-clicked plays at once, without a fade.
    void playChosenTitle();
    // The loaded track played to its end.
    void advanceAfterTrackEnd();
    // Loads and starts a track; with a track loaded it only applies the volume and resumes a pause.
    void PlayFile(const QString& path);
    void seekTo(double seconds);
    void setVolume(int position);

    // Modes.
    void toggleShuffle();
    void toggleLoop();
    // The shuffle flag as its check box sets it: a change builds the play order anew.
    void setShuffleFlag(bool on);
    // The play-order builder: sequential, or shuffled when the shuffle flag is set.
    void buildPlayOrder();

    // Selection.
    // The path list, the full-path box, the play order and the counters follow the title list.
    void followTitleSelection();
    // The same from the play order's selection.
    void followOrderSelection();
    // The user selected a title; while a track is loaded only the highlight moves.
    void chooseTitle();
    static QString FileNameFromPath(const QString& path);
    // True when the playlist holds something; else says it is empty, after emptying the full-path box
    // and the counters.
    bool ShowEmpty();

    // The playlist.
    void addFiles();                       // through the file dialog
    void addFiles(const QStringList& files); // dropped
    void addFolder();
    void addFolder(const QString& folder);
    void loadPlaylist();
    void loadPlaylist(const QString& playlistFile);
    void savePlaylistAs();
    void clearList();
    void deleteSelected();
    // True when the path was added; false when a message refused it.
    bool AddFileToList(const QString& path);
    // The file named on the command line: the only track of a one-off run, played at once.
    void AddSingleToPlayList();
    // A path a second start handed over (or the bus opened): appended, never played.
    void takeHandedOverFile(const QString& path);

    // Asked of the window.
    void bringWindowToFront();
    void exit();
    void showEqualizer();

signals:
    // What the window shows at the moments the steps show it.
    void shuffleModeShown(bool on);
    void loopModeShown(bool on);
    void fullPathShown(const QString& path); // empty: the box is cleared
    // A track is about to load with nothing loaded: the seek bar goes back to its start.
    void seekBarRewound();
    // Stop: the seek bar and the time labels at their start, their timer stopped.
    void positionCleared();
    void windowToFrontAsked();
    void exitAsked();
    void equalizerAsked();

private:
    // Runs a command's steps, showing an error that ends it.
    void run(const std::function<void()>& steps);

    void stopSteps();
    void nextSteps();
    void playSteps();
    void addFilesSteps(const std::function<QStringList()>& choose);
    void addFolderSteps(const QString& folder);
    void loadPlaylistSteps(const QString& playlistFile);
    // Loads the play-order entry at CurrentOrderIndex (Next, Previous, First, Last).
    void loadOrderEntry(bool titleFromEntry, const QString& errorPrefix, bool withErrorText);
    // The two ends of Add Folder and Load Playlist.
    void startReplacedPlaylist();
    void clearAfterFailedLoad();
    void showShuffleMode();
    void showLoopMode();

    Playlist& m_playlist;
    Player& m_player;
    Dialogs& m_user;
    state::Folder m_stateFolder;
    QString m_commandLineFile;
    bool m_closed = false;
    int m_runningAtLoopLevel = -1; // the event loop level of the command running, -1 when none
};

} // namespace commands
