#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class Player;
class Playlist;
class QFrame;
class QMenu;
class QMenuBar;
class CheckBox;
class Command;
class CommandList;
class ImageButton;
class Label;
class ListBox;
class Memo;
class SeekBar;
class Slider;
class StatusBar;
class Timer;
class TForm1;
class TToolTipManager;

// The player window: a view of the playlist and the player, and the place where every command starts.
// Its handlers keep their design names and run their steps against the playlist and the player; the
// dialogs and messages are the window's. The controls are public under their design names.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    // commandLineFile: the file named on the command line, if any; such a run is a one-off that
    // neither reads nor writes the saved state.
    explicit TMainForm(const QString& commandLineFile = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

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

    Playlist* playlist() const { return m_playlist.get(); }
    Player* player() const { return m_player.get(); }

    // The equalizer window, whose active state also carries the shortcuts.
    void setEqualizerWindow(TForm1* window);
    TForm1* equalizerWindow() const { return m_equalizerWindow; }

    // Window events.
    void FormCreate();
    void FormShow();
    void FormActivate();
    // False when the close is to be abandoned (a file could not be written).
    bool FormClose();

    // The path a second start of the program handed over.
    void WMCopyData(const QString& path);
    // Restores (if minimised), raises and activates the window, as a second start asks.
    void bringToFront();

    // Playlist.
    static QString FileNameFromPath(const QString& path);
    bool ShowEmpty();
    // True when the path was added; false when a message refused it.
    bool AddFileToList(const QString& path);
    void AddSingleToPlayList();
    void CheckBox1Click();
    void ListBox1Click();
    void ListBox2Click();
    void ListBox3Click();
    void AddFolder1Click();
    void AddFolder2Click();
    void LoadPlaylist1Click();
    void SavePlayListAs();
    void Button2Click();
    void DeleteSelectedSong1Click();
    void ShuffleON1Click();
    void RepeatPlayList1Click();

    // Playback.
    void PlayFile(const QString& path);
    void AdvanceAfterTrackEnd();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void FirstClick();
    void LastClick();
    void ListBox3DblClick();
    void Action12Execute();
    void Timer1Timer();
    void JvProgressBar1MouseDown(Qt::MouseButton button, int x, int y);
    void JvProgressBar1MouseMove(int x, int y);
    void JvProgressBar1MouseUp(Qt::MouseButton button, int x, int y);
    void TrackBarVolumeChange();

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
    // The views follow the playlist and the player.
    void showCounters();
    void showFlags();
    void showShuffleMode();
    void showLoopMode();
    void showTrack(const QString& path);
    // The shuffle flag as its check box sets it: a change builds the play order anew.
    void setShuffleFlag(bool on);
    // Add Files, Add Folder and Load Playlist past their dialogs, for what a dialog or a drop gave.
    void addFiles(const std::function<QStringList()>& choose);
    void addFolder(const QString& folder);
    void loadPlaylist(const QString& playlist);
    // The two ends of Add Folder and Load Playlist.
    void startReplacedPlaylist();
    void clearAfterFailedLoad();
    // Loads the play-order entry at CurrentOrderIndex (Next, Previous, First, Last).
    void loadOrderEntry(bool titleFromEntry, const QString& errorPrefix, bool withErrorText);

    void createControls();
    void createCommands();
    void createMenus();
    void bindEvents();
    void setTabOrder();

    std::unique_ptr<Playlist> m_playlist;
    std::unique_ptr<Player> m_player;
    TForm1* m_equalizerWindow = nullptr;
    bool m_shownOnce = false;
    QString m_commandLineFile; // a one-off run's file, played when the window is first shown
};
