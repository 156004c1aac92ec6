#pragma once

#include <QKeySequence>
#include <QWidget>

class Player;
class Playlist;
class QFrame;
class QMenu;
class QMenuBar;
class CheckBox;
class Command;
class CommandList;
class EqualizerWindow;
class ImageButton;
class Label;
class ListBox;
class Memo;
class SeekBar;
class Slider;
class StatusBar;
class Timer;
class TToolTipManager;
namespace commands {
class Commands;
}

// The player window: a view of the playlist and the player. Its buttons, menus, shortcuts, lists and
// drops call the commands; what it shows follows the playlist, the player and the moments the commands
// show something. The controls are public under their design names.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Runs the commands' start-up; the saved session is restored when the window is first shown.
    explicit MainWindow(commands::Commands& commands, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Controls, in the order of the design table.
    QMenuBar* ActionMainMenuBar1;
    Label* JvLabel1;
    Label* First;
    Label* Last;
    Label* JvLabel2;
    ListBox* ListBox1; // path list, covered by ListBox3
    ListBox* ListBox2; // play order, covered by ListBox3
    ListBox* ListBox3; // title list
    CheckBox* CheckBox2; // loop flag, hidden
    CheckBox* CheckBox1; // shuffle flag, hidden
    Label* LabelElapsed;
    SeekBar* JvProgressBar1;
    Label* LabelRemaining;
    QFrame* JvBevel1;
    ImageButton* PrevBtn;
    ImageButton* PlayBtn;
    ImageButton* PauseBtn;
    ImageButton* StopBtn;
    ImageButton* NextBtn;
    ImageButton* CloseBtn;
    QFrame* JvBevel2;
    ImageButton* LoopBtn;
    ImageButton* ShuffleBtn;
    Slider* TrackBarVolume;
    Label* Label1;
    Memo* Memo1;
    StatusBar* StatusBar1;

    // Parts never seen.
    Timer* Timer1;
    QMenu* PopupMenu1;
    CommandList* ActionManager1;
    Command* Action1;
    Command* Action2;
    Command* Action3;
    Command* Action4;
    Command* Action5;
    Command* Action6;
    Command* Action7;
    Command* Action8;
    Command* Action9;
    Command* Action10;
    Command* Action11;
    Command* Action12;
    Command* ActNext;
    Command* PauseResume;
    Command* Play;
    Command* ActionStop;
    TToolTipManager* ToolTipManager1;

    // A drag of the seek bar under way: the bar shows the drag, not the track.
    bool IsDragging = false;

    commands::Commands& commands() const { return m_commands; }
    Playlist* playlist() const;
    Player* player() const;

    // The equalizer window, whose active state also carries the shortcuts.
    void setEqualizerWindow(EqualizerWindow* window);
    EqualizerWindow* equalizerWindow() const { return m_equalizerWindow; }

    // Restores (if minimised), raises and activates the window, as a second start asks.
    void bringToFront();
    // Exit: the window closes (saving the state) and the program ends.
    void exitProgram();

    // The status bar's panels share its width: on every activation of the window.
    void fitStatusPanels();
    // Every 500 ms while a track is loaded: elapsed time, remaining time (one tick behind), seek bar.
    void showPosition();
    // A drag of the seek bar: the bar follows the pointer, and the release seeks to where it shows.
    void seekDragStarted(Qt::MouseButton button, int x, int y);
    void seekDragMoved(int x, int y);
    void seekDragReleased(Qt::MouseButton button, int x, int y);

signals:
    // The window has closed for good: its close was not refused and its state is saved.
    void closed();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Files, a folder or a playlist dropped on the window.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The views follow the playlist, the player and the commands.
    void showCounters();
    void showFlags();
    void showShuffleMode(bool on);
    void showLoopMode(bool on);
    void showTrack(const QString& path);
    void showStopped();
    void showEqualizer();

    void createControls();
    void createCommands();
    Command* addCommand(const char* name, const char* caption, const QKeySequence& shortcut,
                        void (commands::Commands::*command)());
    void createMenus();
    void bindEvents();
    void setTabOrder();

    commands::Commands& m_commands;
    EqualizerWindow* m_equalizerWindow = nullptr;
    bool m_shownOnce = false;
};
