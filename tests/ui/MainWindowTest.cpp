/*
 * Pins down how the player window is laid out and how it first behaves: geometry, captions, menus,
 * shortcuts, panel widths, focus order and the link between the list boxes. Each test builds a
 * PlayerStack and then a MainWindow on its commands, in that order, so that the stack outlives the
 * window using it. Tests that read properties leave the window hidden; those about activation,
 * focus or keys show it and wait until it is active, since focus is not given before that.
 * Expected sizes are literal numbers, so a layout change has to be repeated here.
 */
#include "support/RecordingDialogs.h"
#include "playlist/Playlist.h"
#include "support/PlayerStack.h"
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

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Returns the texts as the actions store them: the '&' marks and any shortcut after a tab are
// kept, so the expected lists must contain them too.
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* a : actions)
        texts << a->text();
    return texts;
}

TEST(MainWindowTest, WindowControlsAndStartingValues)
{
    PlayerStack stack;
    MainWindow form(stack.commands);
    EXPECT_EQ(form.windowTitle(), "Zozuderu");
    EXPECT_EQ(form.size(), QSize(263, 453));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // not resizable
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

    // ListBox3 covers x 8 to 259 and y 49 to 291. ListBox1 covers x 108 to 211 in the same rows,
    // which is why the contains() check further down holds.
    EXPECT_EQ(form.ListBox3->geometry(), QRect(8, 49, 252, 243));
    EXPECT_EQ(form.ListBox1->geometry(), QRect(108, 49, 104, 243));
    EXPECT_EQ(form.ListBox2->geometry(), QRect(211, 49, 49, 243));
    EXPECT_EQ(form.JvProgressBar1->geometry(), QRect(45, 298, 176, 17));
    EXPECT_EQ(form.TrackBarVolume->geometry(), QRect(7, 359, 244, 23));
    EXPECT_EQ(form.StatusBar1->geometry(), QRect(0, 431, 263, 22));
    // The path list and the play order exist but lie under the title list.
    EXPECT_TRUE(form.ListBox3->geometry().contains(form.ListBox1->geometry()));
    const QObjectList& children = form.children();
    // Qt paints siblings in child order, later ones on top. ListBox3 must therefore come after
    // both other lists; calling raise() or lower() on one of them would change this order.
    EXPECT_GT(children.indexOf(form.ListBox3), children.indexOf(form.ListBox1));
    EXPECT_GT(children.indexOf(form.ListBox3), children.indexOf(form.ListBox2));
    // The window has not been shown, so isVisible() would be false for every control. For a child,
    // isHidden() tells that it was hidden on purpose.
    EXPECT_TRUE(form.CheckBox1->isHidden());
    EXPECT_TRUE(form.CheckBox2->isHidden());
    EXPECT_EQ(form.CheckBox1->text(), "Shuffle ");
    EXPECT_EQ(form.CheckBox2->text(), "Repeat Playlist");

    EXPECT_EQ(form.JvLabel1->caption(), "Shuffle");
    EXPECT_EQ(form.JvLabel2->caption(), "Loop");
    EXPECT_EQ(form.LabelElapsed->caption(), "00:00");
    EXPECT_EQ(form.LabelRemaining->caption(), "00:00");
    EXPECT_EQ(form.Label1->caption(), "Full Path Of File :");
    EXPECT_EQ(form.TrackBarVolume->position(), 50);
    EXPECT_EQ(form.TrackBarVolume->minimum(), 0);
    EXPECT_EQ(form.TrackBarVolume->maximum(), 100);
    EXPECT_EQ(form.JvProgressBar1->maximum(), 100);
    EXPECT_EQ(form.JvProgressBar1->position(), 0);
    EXPECT_FALSE(form.Timer1->enabled());
    EXPECT_EQ(form.Timer1->interval(), 500);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(form.StatusBar1->panelText(i).isEmpty());
}

TEST(MainWindowTest, MenusAndPopupInTheirOrder)
{
    PlayerStack stack;
    MainWindow form(stack.commands);
    const QList<QAction*> menus = form.ActionMainMenuBar1->actions();
    ASSERT_EQ(actionTexts(menus), QStringList({"A&dd", "&Options", "&Mode"}));
    // The shortcut is part of the menu text, in the platform's own spelling. Building the expected
    // text with the same conversion lets the test pass on platforms that write key names
    // differently.
    const auto shortcut = [](QKeySequence k) { return '\t' + k.toString(QKeySequence::NativeText); };
    EXPECT_EQ(actionTexts(menus[0]->menu()->actions()),
              QStringList({"&File", "F&older", "&PlayList", "&Exit Tunsel" + shortcut(Qt::CTRL | Qt::Key_X)}));
    EXPECT_EQ(actionTexts(menus[1]->menu()->actions()),
              QStringList({"&Goto First" + shortcut(Qt::CTRL | Qt::Key_Home),
                           "&Delete Selected" + shortcut(Qt::SHIFT | Qt::Key_Delete), "&Save Playlist As",
                           "G&oTo Last" + shortcut(Qt::CTRL | Qt::Key_End)}));
    EXPECT_EQ(actionTexts(menus[2]->menu()->actions()),
              QStringList({"&Shuffle ON/Off" + shortcut(Qt::Key_F8), "&Loop ON/Off" + shortcut(Qt::Key_F9),
                           "&Equalizer" + shortcut(Qt::Key_F10)}));
    EXPECT_EQ(actionTexts(form.PopupMenu1->actions()),
              QStringList({"Load Playlist", "Add Folder", "Add Files", "Save Playlist As", "Clear List",
                           "Delete Selected Song"}));

    // The check marks follow the commands.
    QAction* shuffleItem = menus[2]->menu()->actions()[0];
    EXPECT_FALSE(shuffleItem->isChecked());
    // The command is switched rather than the menu item, which proves that the mark follows the
    // command.
    form.Action10->setChecked(true);
    EXPECT_TRUE(shuffleItem->isChecked());
}

// Commands are looked up by name, so the order of the table does not matter. An empty key sequence
// means that the command must have no shortcut; four of the sixteen have none.
TEST(MainWindowTest, SixteenCommandsWithTheirShortcuts)
{
    PlayerStack stack;
    MainWindow form(stack.commands);
    const struct {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    } expected[] = {
        {"Action1", "File", {}},
        {"Action2", "Folder", {}},
        {"Action3", "PlayList", {}},
        {"Action9", "Exit Tunsel", Qt::CTRL | Qt::Key_X},
        {"Action7", "Goto First", Qt::CTRL | Qt::Key_Home},
        {"Action4", "Delete Selected", Qt::SHIFT | Qt::Key_Delete},
        {"Action5", "Save Playlist As", {}},
        {"Action8", "GoTo Last", Qt::CTRL | Qt::Key_End},
        {"Action10", "Shuffle ON/Off", Qt::Key_F8},
        {"Action11", "Loop ON/Off", Qt::Key_F9},
        {"Action12", "Equalizer", Qt::Key_F10},
        {"ActNext", "ActNext", Qt::CTRL | Qt::Key_N},
        {"Action6", "ActPrev", Qt::CTRL | Qt::Key_P},
        {"PauseResume", "PauseResume", Qt::Key_Space},
        {"Play", "Play", Qt::Key_Return},
        {"ActionStop", "ActionStop", Qt::Key_Escape},
    };
    // Catches a command that was added without a row here, which the lookups by name would miss.
    ASSERT_EQ(form.ActionManager1->commands().size(), std::size(expected));
    for (const auto& e : expected) {
        Command& c = form.ActionManager1->command(e.name);
        EXPECT_EQ(c.caption(), e.caption) << e.name;
        EXPECT_EQ(c.shortcut(), e.shortcut) << e.name;
    }
}

TEST(MainWindowTest, ActivationSizesTheStatusPanelsEveryTime)
{
    PlayerStack stack;
    MainWindow form(stack.commands);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // 87 + 87 + 87 + 2 = 263, the width of the window.
    const int widths[] = {87, 87, 87, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form.StatusBar1->shownPanelWidth(i), widths[i]) << i;

    // Spoil the widths, then come back to the window: they are set again.
    for (int i = 0; i < 4; ++i)
        form.StatusBar1->setPanelWidth(i, 10);
    // A second window has to take the activation away first, because activating a window that is
    // already active brings no new activation event.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.StatusBar1->shownPanelWidth(0), 87);
    EXPECT_EQ(form.StatusBar1->shownPanelWidth(3), 2);
}

TEST(MainWindowTest, FirstFocusIsTheCoveredPathListAndTabFollowsTheDesignOrder)
{
    PlayerStack stack;
    MainWindow form(stack.commands);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // ListBox1 lies under ListBox3, so the focus starts on a control the user cannot see.
    EXPECT_EQ(QApplication::focusWidget(), form.ListBox1);

    // The first entry was checked above, so the loop starts at 1 and presses Tab eleven times.
    const QWidget* order[] = {form.ListBox1, form.TrackBarVolume, form.PlayBtn,  form.PauseBtn,
                              form.StopBtn,  form.PrevBtn,        form.NextBtn,  form.ShuffleBtn,
                              form.LoopBtn,  form.CloseBtn,       form.Memo1,    form.ListBox3};
    for (size_t i = 1; i < std::size(order); ++i) {
        // The key goes to whichever widget has the focus at that moment, so one wrong step usually
        // makes the later ones fail as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
    }
}

TEST(MainWindowTest, ArrowKeyOnTheFocusedPathListRunsItsSelectionSync)
{
    PlayerStack stack;
    MainWindow form(stack.commands);
    // The three paths need not exist: the test expects no message about them.
    form.playlist()->restore({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, {"0", "1", "2"});
    // Only the title list gets a selection here. The key press further down goes to the path list,
    // which must end up on the same row.
    form.ListBox3->setSelectedIndex(1);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(QApplication::focusWidget(), form.ListBox1);
    QTest::keyClick(form.ListBox1, Qt::Key_Down);
    // ListBox1Click ran: it brings the path list back to the title list's selection and writes the
    // full-path box and the counters.
    EXPECT_EQ(form.ListBox1->selectedIndex(), 1);
    EXPECT_EQ(form.Memo1->text(), "/m/b.mp3");
    // Index 1 counted from one, of three entries.
    EXPECT_EQ(form.StatusBar1->panelText(2), "Num=2/3");
    EXPECT_TRUE(stack.user.messages.isEmpty());
}

} // namespace
