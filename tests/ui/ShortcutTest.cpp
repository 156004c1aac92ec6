/*
 * Checks which command a key press runs, depending on the window and the control that has the
 * focus. The fixture shows the main window with an equalizer window attached; pressIn() focuses a
 * widget, sends one key and returns the names of the commands that the key ran as a shortcut. An
 * empty result means that no shortcut ran, though the widget may still have used the key itself.
 */
#include "ui/EqualizerWindow.h"
#include "support/RecordingDialogs.h"
#include "support/PlayerStack.h"
#include "ui/MainWindow.h"
#include "ui/controls/Command.h"
#include "ui/controls/CommandList.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Memo.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The windows are linked here because the equalizer takes the form as an argument and so
        // can be built only after it.
        form.setEqualizerWindow(&equalizer);
        form.show();
        activate(&form);
    }
    // The ASSERT leaves only this helper when it fails; the calling test goes on.
    static void activate(QWidget* window)
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QStringList pressIn(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // The spy is made anew for each call, so it holds only the shortcuts of this key press.
        QSignalSpy spy(form.ActionManager1, &CommandList::shortcutExecuted);
        target->setFocus();
        QTest::keyClick(target, key, modifiers);
        QStringList ran;
        for (const auto& args : spy)
            ran << args.at(0).toString();
        return ran;
    }

    // The order of these members matters: the form needs the stack, and the equalizer needs both.
    // Destruction runs the other way round.
    PlayerStack stack;
    RecordingDialogs& dialogs = stack.user;
    MainWindow form {stack.commands};
    EqualizerWindow equalizer {stack.player, stack.user, stack.stateFolder, &form};
};

TEST_F(ShortcutTest, EachShortcutRunsItsCommandWhereverTheFocusIs)
{
    // Key_Return is the main key and Key_Enter the keypad's; both must run Play. F10 and Ctrl+X
    // are tested separately, as they open or close a window.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* command;
    } cases[] = {
        {Qt::Key_Space, {}, "PauseResume"},          {Qt::Key_Return, {}, "Play"},
        {Qt::Key_Enter, Qt::KeypadModifier, "Play"}, {Qt::Key_Escape, {}, "ActionStop"},
        {Qt::Key_N, Qt::ControlModifier, "ActNext"}, {Qt::Key_P, Qt::ControlModifier, "Action6"},
        {Qt::Key_Home, Qt::ControlModifier, "Action7"}, {Qt::Key_End, Qt::ControlModifier, "Action8"},
        {Qt::Key_Delete, Qt::ShiftModifier, "Action4"}, {Qt::Key_F8, {}, "Action10"},
        {Qt::Key_F9, {}, "Action11"},
    };
    for (QWidget* target : {static_cast<QWidget*>(form.ListBox3), static_cast<QWidget*>(form.Memo1)}) {
        for (const auto& c : cases)
            EXPECT_EQ(pressIn(target, c.key, c.modifiers), QStringList({c.command}))
                << c.command << " in " << target->metaObject()->className();
    }
    EXPECT_TRUE(pressIn(form.Memo1, Qt::Key_A).isEmpty());
}

TEST_F(ShortcutTest, SpaceInTheTextBoxTypesNothingAndCtrlXThereExits)
{
    form.Memo1->setText("/music/a.mp3");
    // With all the text selected, a typed space would replace it and a cut would empty it, so
    // either would show.
    QTextCursor cursor = form.Memo1->textCursor();
    cursor.select(QTextCursor::Document);
    form.Memo1->setTextCursor(cursor);

    EXPECT_EQ(pressIn(form.Memo1, Qt::Key_Space), QStringList({"PauseResume"}));
    EXPECT_EQ(form.Memo1->text(), "/music/a.mp3");

    EXPECT_EQ(pressIn(form.Memo1, Qt::Key_X, Qt::ControlModifier), QStringList({"Action9"}));
    EXPECT_EQ(form.Memo1->text(), "/music/a.mp3"); // not cut
    EXPECT_FALSE(form.isVisible());                // the exit command closed the window
}

// Reached with Tab, a picture button is pressed with Space or Enter; anywhere else those keys keep the
// window's meaning (the test above).
TEST_F(ShortcutTest, AFocusedButtonIsPressedWithSpaceOrEnter)
{
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        int clicks = 0;
        // Takes the place of the button's own handler, so the presses are counted and the shuffle
        // mode is left alone.
        form.ShuffleBtn->onClick = [&] { ++clicks; };
        EXPECT_TRUE(pressIn(form.ShuffleBtn, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier).isEmpty()) << key;
        EXPECT_EQ(clicks, 1) << key;
    }
}

TEST_F(ShortcutTest, ShortcutsAlsoActFromTheEqualizerWindow)
{
    EXPECT_EQ(pressIn(&form, Qt::Key_F10), QStringList({"Action12"}));
    EXPECT_TRUE(equalizer.isVisible()); // the Equalizer command shows its window
    activate(&equalizer);
    EXPECT_EQ(equalizer.windowTitle(), "Equalizer:-");
    EXPECT_EQ(pressIn(&equalizer, Qt::Key_F8), QStringList({"Action10"}));
}

TEST_F(ShortcutTest, AQuickSecondClickOnAButtonIsASecondClick)
{
    // What a double click delivers: a click, then a press that the system marks as a double click.
    QTest::mouseClick(form.NextBtn, Qt::LeftButton);
    QTest::mousePress(form.NextBtn, Qt::LeftButton);
    QTest::mouseDClick(form.NextBtn, Qt::LeftButton);
    QTest::mouseRelease(form.NextBtn, Qt::LeftButton);
    // Next with an empty playlist says so once per run.
    EXPECT_EQ(dialogs.messages, QStringList(2, "No Next song in the playlist."));
}

TEST_F(ShortcutTest, ShortcutsRestWhileAModalDialogIsOpen)
{
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
    // Shortcuts must rest for the window behind the dialog and, on the next line, for the dialog
    // itself.
    EXPECT_TRUE(pressIn(form.ListBox3, Qt::Key_F8).isEmpty());
    EXPECT_TRUE(pressIn(&modal, Qt::Key_Space).isEmpty());
}

} // namespace
