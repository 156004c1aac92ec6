/*
 * Builds the fixed-size player window and wires it both ways to the commands object it is given.
 * User input goes out through callbacks, menu entries and shortcuts to Commands; changes come back
 * as signals from the playlist, the player and Commands, which refresh the labels, lists, seek bar
 * and status bar. The constructor's order matters: the controls come first, then the commands, the
 * menus that refer to them and the event links, and only then does start-up run, so its signals
 * already reach the window. The saved session waits for the first show. The playlist and player
 * are reached through Commands, which therefore has to outlive the window.
 */
#include "MainWindow.h"

#include "Accessibility.h"
#include "DesignFonts.h"
#include "Resources.h"
#include "EqualizerWindow.h"
#include "commands/Commands.h"
#include "tooltips/ToolTipManager.h"
#include "playback/Player.h"
#include "playback/TimeFormat.h"
#include "playlist/Playlist.h"

#include "controls/CheckBox.h"
#include "controls/Command.h"
#include "controls/CommandList.h"
#include "controls/ImageButton.h"
#include "controls/Label.h"
#include "controls/ListBox.h"
#include "controls/Memo.h"
#include "controls/RunHandler.h"
#include "controls/SeekBar.h"
#include "controls/Slider.h"
#include "controls/StatusBar.h"
#include "controls/Timer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalBlocker>

namespace {

// The client area in pixels, with the menu bar counted in: the bar is an ordinary child at the
// top, 25 pixels high, so the first labels start at y = 30.
constexpr int kClientWidth = 263;
constexpr int kClientHeight = 453;

// Sets the geometry in the parent's coordinates and hands back the same pointer with its own type,
// so a control can be created, placed and stored in one expression.
template <typename W>
W* place(W* widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The lists and the status bar keep their own look under the visual style.
void setOwnColours(QWidget* widget, QColor background, QColor text, QColor highlight = QColor(0, 102, 204))
{
    // Starts from the widget's current palette, so roles not named here keep their colours.
    // setColor without a group covers the active, inactive and disabled states alike, so the
    // highlight does not change when the window loses focus.
    QPalette p = widget->palette();
    // Both background roles are set because item views paint with Base, while plain widgets such
    // as a bar fill with Window. The two text roles below pair up in the same way.
    for (auto role : {QPalette::Base, QPalette::Window})
        p.setColor(role, background);
    for (auto role : {QPalette::Text, QPalette::WindowText})
        p.setColor(role, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    widget->setPalette(p);
    // A child widget does not normally paint its own background; without this the parent would
    // show through wherever the Window colour is meant to appear.
    widget->setAutoFillBackground(true);
}

// The parent owns the frame. The buttons that appear inside a bevel are its siblings and not its
// children, so a bevel has to be created before them to lie underneath.
QFrame* makeBevel(const QString& name, QWidget* parent)
{
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(name);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setLineWidth(2);
    return bevel;
}

} // namespace

MainWindow::MainWindow(commands::Commands& commands, QWidget* parent) : QWidget(parent, Qt::Window), m_commands(commands)
{
    accessibility::install();
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Zozuderu"));
    // Minimise and close only: without CustomizeWindowHint the window manager is left to its own
    // buttons, and puts up a maximise button on a window that cannot change size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(pixelFont(QStringLiteral("Segoe UI"), 12, false));
    loadResources();
    setAcceptDrops(true);

    createControls();
    createCommands();
    createMenus();
    bindEvents();
    setTabOrder();
    // Last, because start-up may change the playlist, the modes or the volume, and a signal sent
    // before bindEvents would find no listener.
    m_commands.startUp();
}

MainWindow::~MainWindow()
{
    // The lists go before the playlist they show.
    delete ListBox1;
    delete ListBox2;
    delete ListBox3;
}

// Both accessors read through Commands each time; the window keeps no playlist or player pointer
// of its own that could go stale.
Playlist* MainWindow::playlist() const { return &m_commands.playlist(); }
Player* MainWindow::player() const { return &m_commands.player(); }

void MainWindow::createControls()
{
    // Created back to front: the path list and the play order lie under the title list.
    // The labels size themselves to their captions as the design's do: the indicators keep their
    // right edges, First and Last their left ones.
    JvLabel1 = place(new Label(QStringLiteral("Shuffle"), this), 12, 30, 44, 15);
    JvLabel2 = place(new Label(QStringLiteral("Loop"), this), 223, 30, 30, 15);
    for (Label* label : {JvLabel1, JvLabel2}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(pixelFont(QStringLiteral("Roboto"), 13, true));
        label->setAutoSize(true);
    }

    First = place(new Label(QStringLiteral("First"), this), 88, 30, 27, 17);
    Last = place(new Label(QStringLiteral("Last"), this), 131, 30, 25, 17);
    for (Label* label : {First, Last}) {
        label->setFont(pixelFont(QStringLiteral("Segoe UI"), 13, true));
        label->setCursor(Qt::PointingHandCursor);
        label->setAutoSize(true);
    }

    // The three lists share one playlist and differ in the column they are given, so the playlist
    // has to exist before this point. This one spans x = 108 to 212, inside the 8 to 260 of the
    // title list that is created later and so covers it.
    ListBox1 = place(new ListBox(playlist(), Playlist::Column::Paths, this), 108, 49, 104, 243);
    ListBox1->setRowHeight(15);
    ListBox1->setFont(pixelFont(QStringLiteral("Montserrat SemiBold"), 11, true));
    setOwnColours(ListBox1, QColor(248, 248, 248), Qt::black);

    ListBox2 = place(new ListBox(playlist(), Playlist::Column::Order, this), 211, 49, 49, 243);
    ListBox2->setRowHeight(15);
    ListBox2->setFocusPolicy(Qt::NoFocus);
    // Under the title list and out of the keyboard's reach: nobody can use it.
    accessibility::keepOut(ListBox2);
    // Under the title list too, but the keyboard reaches it.
    ListBox1->setAccessibleName(QStringLiteral("File paths"));

    ListBox3 = place(new ListBox(playlist(), Playlist::Column::Titles, this), 8, 49, 252, 243);
    ListBox3->setRowHeight(17);
    ListBox3->setFont(pixelFont(QStringLiteral("Open Sans"), 12, true));
    ListBox3->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setOwnColours(ListBox3, Qt::white, Qt::black);
    ListBox3->setAccessibleName(QStringLiteral("Playlist"));

    CheckBox2 = place(new CheckBox(QStringLiteral("Repeat Playlist"), this), 108, 286, 60, 17);
    CheckBox1 = place(new CheckBox(QStringLiteral("Shuffle "), this), 178, 286, 69, 17);
    // Hidden and without focus, the boxes still hold the two flags: showFlags writes them and the
    // callbacks in bindEvents pass a change on.
    for (CheckBox* box : {CheckBox2, CheckBox1}) {
        box->setVisible(false);
        box->setFocusPolicy(Qt::NoFocus);
    }

    const QFont timeFont = pixelFont(QStringLiteral("Roboto Condensed"), 11, true);
    LabelElapsed = place(new Label(QStringLiteral("00:00"), this), 9, 299, 27, 13);
    LabelElapsed->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
    LabelRemaining = place(new Label(QStringLiteral("00:00"), this), 228, 299, 27, 13);
    LabelRemaining->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelRemaining->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    for (Label* label : {LabelElapsed, LabelRemaining})
        label->setFont(timeFont);

    JvProgressBar1 = place(new SeekBar(this), 45, 298, 176, 17);
    JvProgressBar1->setObjectName(QStringLiteral("JvProgressBar1"));
    // A starting range only. showTrack replaces the maximum with the track's length, after which a
    // position on the bar is a number of seconds, as describeValue below takes it.
    JvProgressBar1->setRange(0, 100);
    JvProgressBar1->setPosition(0);
    JvProgressBar1->setCursor(Qt::SizeHorCursor);
    JvProgressBar1->setAccessibleName(QStringLiteral("Position"));
    JvProgressBar1->describeValue = [](int seconds) { return playback::formatTime(seconds); };

    // The frame spans x = 11 to 184, and the six buttons after it run from 16 to 178, so they sit
    // inside it and, being created later, on top of it.
    JvBevel1 = place(makeBevel(QStringLiteral("JvBevel1"), this), 11, 321, 173, 36);
    PrevBtn = place(new ImageButton(QStringLiteral(":/icons/prev.svg"), {24, 24}, this), 16, 327, 24, 24);
    PlayBtn = place(new ImageButton(QStringLiteral(":/icons/play.svg"), {24, 24}, this), 44, 327, 24, 24);
    PauseBtn = place(new ImageButton(QStringLiteral(":/icons/pause.svg"), {27, 24}, this), 72, 327, 24, 24);
    StopBtn = place(new ImageButton(QStringLiteral(":/icons/stop.svg"), {24, 25}, this), 101, 327, 24, 24);
    NextBtn = place(new ImageButton(QStringLiteral(":/icons/next.svg"), {24, 24}, this), 129, 327, 24, 24);
    CloseBtn = place(new ImageButton(QStringLiteral(":/icons/exit.svg"), {16, 16}, this), 158, 327, 20, 22);

    JvBevel2 = place(makeBevel(QStringLiteral("JvBevel2"), this), 190, 321, 61, 36);
    LoopBtn = place(new ImageButton(QStringLiteral(":/icons/loop.svg"), {28, 24}, this), 195, 327, 24, 24);
    ShuffleBtn = place(new ImageButton(QStringLiteral(":/icons/shuffle.svg"), {32, 24}, this), 223, 327, 24, 24);

    // Filled as a stored layout would be: the tip window is built once, in Loaded, with every item.
    ToolTipManager1 = new TToolTipManager(this);
    ToolTipManager1->BeginLoading();
    // One table feeds both the tips and the accessible names, so the two cannot drift apart. The
    // buttons in it must already exist, because their pointers are copied here.
    const std::pair<ImageButton*, const char*> tips[] = {
        {PrevBtn, "Previous"}, {PlayBtn, "Play"}, {PauseBtn, "Pause/Resume"}, {NextBtn, "Next"},
        {StopBtn, "Stop"},     {CloseBtn, "Exit"}, {LoopBtn, "Loop"},          {ShuffleBtn, "Shuffle"}};
    for (const auto& [button, tip] : tips) {
        // The buttons are pictures: a screen reader names them by their tips.
        button->setAccessibleName(QString::fromLatin1(tip));
        TToolTipItem* item = ToolTipManager1->ToolTips()->Add();
        item->SetControl(button);
        item->SetDescription(QString::fromLatin1(tip));
    }
    // Both styles are set before Loaded, since the tip window is built there.
    ToolTipManager1->SetCenterTip(true);
    ToolTipManager1->SetBalloonTip(true);
    ToolTipManager1->Loaded();

    TrackBarVolume = place(new Slider(Qt::Horizontal, 0, 100, 50, this), 7, 359, 244, 23);
    TrackBarVolume->setObjectName(QStringLiteral("TrackBarVolume"));
    TrackBarVolume->setCursor(Qt::SizeHorCursor);
    TrackBarVolume->setFocusPolicy(Qt::StrongFocus);
    TrackBarVolume->setAccessibleName(QStringLiteral("Volume"));
    // Turns the slider's position into text: position 40 gives "40 %".
    TrackBarVolume->describeValue = [](int position) { return QStringLiteral("%1 %").arg(position); };

    Label1 = place(new Label(QStringLiteral("Full Path Of File :"), this), 12, 379, 80, 13);
    Label1->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 8, false));

    Memo1 = place(new Memo(this), 9, 395, 245, 35);
    Memo1->setFont(pixelFont(QStringLiteral("Calibri"), 11, true));
    Memo1->setAccessibleName(QStringLiteral("Full path of file"));

    // Starts at y = 453 - 22 = 431, one pixel below the path box, which ends at 395 + 35 = 430.
    StatusBar1 = place(new StatusBar(4, this), 0, kClientHeight - 22, kClientWidth, 22);
    // A third of the bar must hold "Num=100000/100000": a condensed face, set a little tighter.
    QFont counterFont = pixelFont(QStringLiteral("Roboto Condensed"), 10, false);
    // Applied to each character: the 17 characters of "Num=100000/100000" come out about 4 pixels
    // narrower, in a panel of 87.
    counterFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    StatusBar1->setFont(counterFont);
    setOwnColours(StatusBar1, Qt::white, Qt::black);
    StatusBar1->setStyleSheet(QStringLiteral("QLabel { color: black; }")); // outside the window's style
    StatusBar1->setPanelMeaning(0, QStringLiteral("Files in the playlist"));
    StatusBar1->setPanelMeaning(1, QStringLiteral("Selected track"));
    StatusBar1->setPanelMeaning(2, QStringLiteral("Place in the play order"));

    // Its handler is attached in bindEvents. showTrack switches it on and showStopped switches it
    // off, so the ticks follow the track.
    Timer1 = new Timer(500, this);
}

void MainWindow::createCommands()
{
    ActionManager1 = new CommandList(this);
    // Shortcuts are tied to the windows being watched; the equalizer window joins later, in
    // setEqualizerWindow.
    ActionManager1->watchWindow(this);
    using commands::Commands;
    const auto add = [this](const char* name, const char* caption, QKeySequence shortcut, void (Commands::*command)()) {
        return addCommand(name, caption, shortcut, command);
    };
    // An empty pair of braces makes an empty key sequence, which means no shortcut. These commands
    // are reached through the menus instead.
    Action1 = add("Action1", "File", {}, &Commands::addFiles);
    Action2 = add("Action2", "Folder", {}, &Commands::addFolder);
    Action3 = add("Action3", "PlayList", {}, &Commands::loadPlaylist);
    Action9 = add("Action9", "Exit Tunsel", QKeySequence(Qt::CTRL | Qt::Key_X), &Commands::exit);
    Action7 = add("Action7", "Goto First", QKeySequence(Qt::CTRL | Qt::Key_Home), &Commands::first);
    Action4 = add("Action4", "Delete Selected", QKeySequence(Qt::SHIFT | Qt::Key_Delete), &Commands::deleteSelected);
    Action5 = add("Action5", "Save Playlist As", {}, &Commands::savePlaylistAs);
    Action8 = add("Action8", "GoTo Last", QKeySequence(Qt::CTRL | Qt::Key_End), &Commands::last);
    Action10 = add("Action10", "Shuffle ON/Off", QKeySequence(Qt::Key_F8), &Commands::toggleShuffle);
    Action11 = add("Action11", "Loop ON/Off", QKeySequence(Qt::Key_F9), &Commands::toggleLoop);
    Action12 = add("Action12", "Equalizer", QKeySequence(Qt::Key_F10), &Commands::showEqualizer);
    // From here to ActionStop the commands are not placed in any menu by createMenus; their
    // shortcuts are what reaches them, next to the buttons that call the same Commands methods.
    ActNext = add("ActNext", "ActNext", QKeySequence(Qt::CTRL | Qt::Key_N), &Commands::next);
    Action6 = add("Action6", "ActPrev", QKeySequence(Qt::CTRL | Qt::Key_P), &Commands::previous);
    PauseResume = add("PauseResume", "PauseResume", QKeySequence(Qt::Key_Space), &Commands::pauseOrResume);
    Play = add("Play", "Play", QKeySequence(Qt::Key_Return), &Commands::play);
    ActionStop = add("ActionStop", "ActionStop", QKeySequence(Qt::Key_Escape), &Commands::stop);
    // The mode displays set a check mark on these two, which needs them checkable. It is done
    // before createMenus makes the menu entries from them.
    Action10->makeCheckable();
    Action11->makeCheckable();
}

Command* MainWindow::addCommand(const char* name, const char* caption, const QKeySequence& shortcut,
                               void (commands::Commands::*command)())
{
    // The lambda copies this pointer and the member pointer, so it does not depend on the locals
    // or parameters here, only on the Commands object staying alive.
    commands::Commands* c = &m_commands;
    return &ActionManager1->add(QString::fromLatin1(name), QString::fromLatin1(caption), shortcut,
                                [c, command] { (c->*command)(); });
}

void MainWindow::createMenus()
{
    ActionMainMenuBar1 = place(new QMenuBar(this), 0, 0, kClientWidth, 25);
    // Keeps the bar inside the window on platforms that would move it to a shared menu bar at the
    // top of the screen; the layout below reserves its 25 pixels.
    ActionMainMenuBar1->setNativeMenuBar(false);
    ActionMainMenuBar1->setFont(pixelFont(QStringLiteral("Segoe UI"), 12, false));

    // The table copies the command pointers, so createCommands must have run. Menu captions are
    // separate from the commands' own because they carry the ampersand that marks the access key:
    // "F&older" uses O, as "&File" in the same menu has taken F.
    const std::pair<const char*, std::vector<std::pair<Command*, const char*>>> menus[] = {
        {"A&dd", {{Action1, "&File"}, {Action2, "F&older"}, {Action3, "&PlayList"}, {Action9, "&Exit Tunsel"}}},
        {"&Options",
         {{Action7, "&Goto First"},
          {Action4, "&Delete Selected"},
          {Action5, "&Save Playlist As"},
          {Action8, "G&oTo Last"}}},
        {"&Mode", {{Action10, "&Shuffle ON/Off"}, {Action11, "&Loop ON/Off"}, {Action12, "&Equalizer"}}},
    };
    for (const auto& [title, items] : menus) {
        QMenu* menu = ActionMainMenuBar1->addMenu(QString::fromLatin1(title));
        for (const auto& [command, caption] : items)
            menu->addAction(command->makeMenuAction(QString::fromLatin1(caption), menu));
    }

    PopupMenu1 = new QMenu(this);
    using commands::Commands;
    // The popup calls Commands directly instead of going through the command list, so its entries
    // show no shortcut. Clear List is offered only here.
    const std::pair<const char*, void (Commands::*)()> popupItems[] = {
        {"Load Playlist", &Commands::loadPlaylist},       {"Add Folder", &Commands::addFolder},
        {"Add Files", &Commands::addFiles},               {"Save Playlist As", &Commands::savePlaylistAs},
        {"Clear List", &Commands::clearList},             {"Delete Selected Song", &Commands::deleteSelected}};
    // Passing the window as context ends the connection when the window is destroyed, so an entry
    // cannot call into Commands after that.
    for (const auto& [caption, command] : popupItems)
        PopupMenu1->addAction(QString::fromLatin1(caption), this, [c = &m_commands, command] { (c->*command)(); });
    // Both lists share one menu object, owned by the window, so a change to an entry shows in
    // both.
    ListBox3->setPopupMenu(PopupMenu1);
    ListBox1->setPopupMenu(PopupMenu1);
}

void MainWindow::bindEvents()
{
    // Capturing this reference by reference binds the lambdas to the Commands object itself, not
    // to the local name, so they stay valid after the function returns.
    commands::Commands& c = m_commands;
    ListBox3->onClick = [&c] { c.chooseTitle(); };
    ListBox3->onDblClick = [&c] { c.playChosenTitle(); };
    ListBox1->onClick = [&c] { c.followTitleSelection(); };
    ListBox2->onClick = [&c] { c.followOrderSelection(); };
    // The hidden flag boxes as a user would set them: the shuffle flag's change builds the order.
    CheckBox1->onClick = [this] { m_commands.setShuffleFlag(CheckBox1->isChecked()); };
    // Loop is a plain flag and goes straight to the playlist. Shuffle above goes through Commands,
    // because changing it also affects the play order.
    CheckBox2->onClick = [this] { playlist()->setLoop(CheckBox2->isChecked()); };
    // The outgoing half of the volume link. The volumeChanged connection below is the incoming
    // half, which moves the slider when the volume is changed from elsewhere.
    TrackBarVolume->onChange = [this] { m_commands.setVolume(TrackBarVolume->position()); };
    JvProgressBar1->onMouseDown = [this](Qt::MouseButton b, int x, int y) { seekDragStarted(b, x, y); };
    JvProgressBar1->onMouseMove = [this](int x, int y) { seekDragMoved(x, y); };
    JvProgressBar1->onMouseUp = [this](Qt::MouseButton b, int x, int y) { seekDragReleased(b, x, y); };
    Timer1->onTimer = [this] { showPosition(); };
    First->onClick = [&c] { c.first(); };
    Last->onClick = [&c] { c.last(); };

    PrevBtn->onClick = [&c] { c.previous(); };
    PlayBtn->onClick = [&c] { c.play(); };
    PauseBtn->onClick = [&c] { c.pauseOrResume(); };
    StopBtn->onClick = [&c] { c.stop(); };
    NextBtn->onClick = [&c] { c.next(); };
    CloseBtn->onClick = [&c] { c.exit(); };
    LoopBtn->onClick = [&c] { c.toggleLoop(); };
    ShuffleBtn->onClick = [&c] { c.toggleShuffle(); };

    // A connection does not replay the current state: the counters and flags first appear with the
    // next change, which is why these links are made before start-up runs.
    connect(playlist(), &Playlist::countersChanged, this, &MainWindow::showCounters);
    connect(playlist(), &Playlist::modesChanged, this, &MainWindow::showFlags);
    connect(player(), &Player::trackStarted, this, &MainWindow::showTrack);
    // Follows a seek at once instead of leaving the bar to the next timer tick, up to half a
    // second later. The player reports fractions of a second and the bar counts whole ones.
    connect(player(), &Player::seeked, this,
            [this](double seconds) {
                // A bar the user holds shows the drag; the release seeks to where it is let go.
                if (!IsDragging)
                    JvProgressBar1->setPosition(int(playback::roundHalfEven(seconds)));
            });
    connect(player(), &Player::volumeChanged, this, [this](int position) { TrackBarVolume->setPosition(position); });
    connect(&c, &commands::Commands::shuffleModeShown, this, &MainWindow::showShuffleMode);
    connect(&c, &commands::Commands::loopModeShown, this, &MainWindow::showLoopMode);
    connect(&c, &commands::Commands::fullPathShown, this, [this](const QString& path) { Memo1->setText(path); });
    // Moves the bar alone and leaves the times and the timer as they are; positionCleared below
    // resets all of them through showStopped.
    connect(&c, &commands::Commands::seekBarRewound, this, [this] { JvProgressBar1->setPosition(0); });
    connect(&c, &commands::Commands::positionCleared, this, &MainWindow::showStopped);
    connect(&c, &commands::Commands::windowToFrontAsked, this, &MainWindow::bringToFront);
    connect(&c, &commands::Commands::exitAsked, this, &MainWindow::exitProgram);
    connect(&c, &commands::Commands::equalizerAsked, this, &MainWindow::showEqualizer);
}

void MainWindow::setTabOrder()
{
    const QWidget* order[] = {ListBox1, TrackBarVolume, PlayBtn,  PauseBtn, StopBtn, PrevBtn,
                              NextBtn,  ShuffleBtn,     LoopBtn,  CloseBtn, Memo1,   ListBox3};
    // Each call places the second widget right after the first, so linking neighbours in turn
    // builds the whole chain: twelve widgets make eleven pairs. The class name is needed because
    // this method has the same name as the static one in QWidget. The cast is valid since the
    // widgets themselves are not const.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
    // The first control of the tab order takes the focus when the window first becomes active.
    ListBox1->setFocus(Qt::OtherFocusReason);
}

void MainWindow::setEqualizerWindow(EqualizerWindow* window)
{
    // The pointer is not owned: the destructor leaves the window alone, so it must stay alive
    // while it can still be shown from here. Until this is called the pointer is null and the
    // Equalizer command does nothing.
    m_equalizerWindow = window;
    ActionManager1->watchWindow(window);
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        fitStatusPanels();
    // The base class still handles the event, activation included; without this call showing,
    // closing and painting would stop working.
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Set before the session is restored, so a show event that arrives during the restore, or
    // after a later hide or minimise, neither moves the window again nor restores twice.
    m_shownOnce = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_commands.restoreSession();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The save runs as a callback inside the helper, which settles whether the event is accepted.
    // The answer is therefore read only afterwards, and a refused close sends no closed signal.
    closeUnlessRefused(event, [this] { return m_commands.saveAtClose(); });
    if (event->isAccepted())
        emit closed();
}

void MainWindow::fitStatusPanels()
{
    for (int i = 0; i < StatusBar1->panelCount(); ++i)
        StatusBar1->setPanelWidth(i, StatusBar1->width() / 3);
}

void MainWindow::showCounters()
{
    const Playlist::Counters& c = playlist()->counters();
    // Gives an empty text when a counter has no value, so the panel goes blank instead of showing
    // zeros. The pair 3 and 12 with the name Pos becomes "Pos=3/12".
    const auto fraction = [](const QString& name, const std::optional<std::pair<int, int>>& figures) {
        return figures ? QStringLiteral("%1=%2/%3").arg(name).arg(figures->first).arg(figures->second) : QString();
    };
    // Tests whether the count is present, not whether it is above zero: a count of 0 is shown as
    // "Files = 0", and an absent one clears the panel.
    StatusBar1->setPanelText(0, c.files ? QStringLiteral("Files = ") + QString::number(*c.files) : QString());
    StatusBar1->setPanelText(1, fraction(QStringLiteral("Pos"), c.position));
    StatusBar1->setPanelText(2, fraction(QStringLiteral("Num"), c.order));
}

// The hidden flag boxes are the flags.
void MainWindow::showFlags()
{
    // The blockers silence the boxes' signals until the function returns, so copying the
    // playlist's flags into the boxes is not sent out as a change made by the user.
    const QSignalBlocker quietShuffle(CheckBox1);
    const QSignalBlocker quietLoop(CheckBox2);
    CheckBox1->setChecked(playlist()->shuffle());
    CheckBox2->setChecked(playlist()->loop());
}

// The mode displays (indicator, shuffle button, menu check mark) say what a flag is at the moments
// the commands show it.
void MainWindow::showShuffleMode(bool on)
{
    // The caption, the button and the menu mark change together here. They follow the argument and
    // not the playlist's flag, so the caller decides which state is shown and when.
    JvLabel1->setCaption(on ? QStringLiteral("Shuffle \u2713") : QStringLiteral("Shuffle X"));
    ShuffleBtn->setPressed(on);
    Action10->setChecked(on);
}

void MainWindow::showLoopMode(bool on)
{
    JvLabel2->setCaption(on ? QStringLiteral("Loop \u2713") : QStringLiteral("Loop X"));
    Action11->setChecked(on);
}

void MainWindow::showTrack(const QString& path)
{
    // Makes one step of the bar one second: a track of 200 seconds gives a range of 0 to 200. The
    // length is read from the player, so the signal has to come once the new track is loaded.
    JvProgressBar1->setMaximum(int(playback::roundHalfEven(player()->TotalDuration())));
    JvProgressBar1->setMinimum(0);
    Timer1->setEnabled(true);
    Memo1->setText(path);
}

void MainWindow::showStopped()
{
    JvProgressBar1->setPosition(0);
    LabelElapsed->setCaption(QStringLiteral("00:00"));
    LabelRemaining->setCaption(QStringLiteral("00:00"));
    // With the timer off, no later tick can write a position over the values just cleared. The
    // path box is left alone, so the last path stays readable.
    Timer1->setEnabled(false);
}

void MainWindow::showEqualizer()
{
    if (m_equalizerWindow) {
        // Showing is not enough when the window is already open behind another one; raising and
        // activating brings it forward and gives it the keyboard.
        m_equalizerWindow->show();
        m_equalizerWindow->raise();
        m_equalizerWindow->activateWindow();
    }
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::exitProgram()
{
    // close delivers its event before it returns, so closeEvent and its save have their turn
    // before the event loop is told to end.
    close();
    QApplication::quit();
}
