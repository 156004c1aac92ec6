// What a screen reader is offered, read through Qt's accessibility interfaces in the process.
#include "support/RecordingDialogs.h"
#include "ui/EqualizerWindow.h"
#include "support/PlayerStack.h"
#include "ui/MainWindow.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Memo.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/StatusBar.h"
#include "ui/controls/Slider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>


namespace {

// Both windows are built on one player stack and shown before each test, since the walk with Tab
// needs windows that can become active. The order of the members matters: the windows hold
// references into stack, and the equalizer a pointer to form, so they are declared after what they
// use and destroyed before it.
class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.setEqualizerWindow(&equalizer);
        form.show();
        equalizer.show();
    }

    // Qt owns the interface returned, so it must not be deleted. It is null for an object without
    // one, which name() and value() do not check.
    static QAccessibleInterface* of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
    static QString name(QObject* object) { return of(object)->text(QAccessible::Name); }
    static QString value(QObject* object) { return of(object)->text(QAccessible::Value); }

    PlayerStack stack;
    RecordingDialogs& dialogs = stack.user;
    MainWindow form {stack.commands};
    EqualizerWindow equalizer {stack.player, stack.user, stack.stateFolder, &form};
};

TEST_F(AccessibilityTest, EveryControlAPersonCanReachIsNamedWithItsRoleAndValue)
{
    const struct {
        QWidget* control;
        QAccessible::Role role;
        const char* name;
        const char* value; // nullptr: not checked
    } cases[] = {
        {form.PrevBtn, QAccessible::Button, "Previous", nullptr},
        {form.PlayBtn, QAccessible::Button, "Play", nullptr},
        {form.PauseBtn, QAccessible::Button, "Pause/Resume", nullptr},
        {form.StopBtn, QAccessible::Button, "Stop", nullptr},
        {form.NextBtn, QAccessible::Button, "Next", nullptr},
        {form.CloseBtn, QAccessible::Button, "Exit", nullptr},
        {form.LoopBtn, QAccessible::Button, "Loop", nullptr},
        {form.ShuffleBtn, QAccessible::Button, "Shuffle", nullptr},
        {form.TrackBarVolume, QAccessible::Slider, "Volume", "50 %"},
        {form.JvProgressBar1, QAccessible::Slider, "Position", "00:00"},
        {form.ListBox3, QAccessible::List, "Playlist", nullptr},
        {form.ListBox1, QAccessible::List, "File paths", nullptr},
        {form.Memo1, QAccessible::EditableText, "Full path of file", nullptr},
        {equalizer.TrackBars[0], QAccessible::Slider, "80 Hz", "0 dB"},
        {equalizer.TrackBars[9], QAccessible::Slider, "16 kHz", "0 dB"},
    };
    // The trace names the row in a failure's message, and the ASSERT ends the test before a
    // missing interface is dereferenced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* control = of(c.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), c.role);
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(c.name));
        if (c.value) {
            EXPECT_EQ(control->text(QAccessible::Value), QString::fromUtf8(c.value));
        }
    }
    // Every band has a name of its own.
    QStringList bands;
    // The table above names two of the bands; here two bands sharing a name would bring the count
    // below 10.
    for (Slider* band : equalizer.TrackBars)
        bands << name(band);
    bands.removeDuplicates();
    EXPECT_EQ(bands.size(), 10) << bands.join(", ").toStdString();
}

TEST_F(AccessibilityTest, ValuesFollowTheControls)
{
    form.TrackBarVolume->setPosition(70);
    // The maximum goes first because a seek bar clamps its position to it. 83 seconds then read as
    // 01:23.
    form.JvProgressBar1->setMaximum(300);
    form.JvProgressBar1->setPosition(83);
    // A band's slider runs opposite to its gain, as the top is its minimum: position -3 is told as
    // +3 dB and position 5 as -5 dB.
    equalizer.TrackBars[2]->setPosition(-3);
    equalizer.TrackBars[3]->setPosition(5);

    EXPECT_EQ(value(form.TrackBarVolume), "70 %");
    EXPECT_EQ(value(form.JvProgressBar1), "01:23");
    EXPECT_EQ(value(equalizer.TrackBars[2]), "+3 dB");
    EXPECT_EQ(value(equalizer.TrackBars[3]), "-5 dB");
    // The status bar's panels say what they count before their figures.
    const QString files = name(form.StatusBar1->findChildren<QLabel*>().value(0));
    EXPECT_TRUE(files.startsWith("Files in the playlist")) << files.toStdString();
    // The panel's own text has no label in words, so the name expected is the description followed
    // by that text.
    form.StatusBar1->setPanelText(1, "Pos=3/12");
    EXPECT_EQ(name(form.StatusBar1->findChildren<QLabel*>().value(1)), "Selected track: Pos=3/12");
    // A band's value is its gain, as its text says.
    auto* band = of(equalizer.TrackBars[2])->valueInterface();
    // The numbers are turned round like the text: position -3 gives 3, and the largest gain is the
    // slider's minimum with its sign changed.
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->currentValue().toInt(), 3);
    EXPECT_EQ(band->maximumValue().toInt(), -equalizer.TrackBars[2]->minimum());
    auto* volume = of(form.TrackBarVolume)->valueInterface();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->currentValue().toInt(), 70);
    EXPECT_EQ(volume->maximumValue().toInt(), 100);
}

// Tab goes through the controls in the design's order, in both windows, and round again.
TEST_F(AccessibilityTest, TabReachesEveryControlInOrder)
{
    // Each name is noted before Tab is pressed, so steps must be one more than the number of
    // controls to see the focus come back to the first.
    const auto walk = [](QWidget* window, QWidget* first, int steps) {
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // walk waits for activation. EXPECT is used because an ASSERT cannot return from a lambda
        // that gives a value.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        first->setFocus(Qt::TabFocusReason);
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            names << name(QApplication::focusWidget());
            // The key goes to whichever control has the focus now, so a control that kept Tab for
            // itself, as a text field may, would show up as a repeated name.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return names;
    };
    // Twelve controls and the first again make 13 steps.
    EXPECT_EQ(walk(&form, form.ListBox1, 13).join(", "),
              "File paths, Volume, Play, Pause/Resume, Stop, Previous, Next, Shuffle, Loop, Exit, Full path of file, "
              "Playlist, File paths");
    // Ten sliders, three buttons and the first slider again make 14 steps.
    EXPECT_EQ(walk(&equalizer, equalizer.TrackBars[0], 14).join(", "),
              "80 Hz, 170 Hz, 310 Hz, 600 Hz, 1 kHz, 3 kHz, 7 kHz, 12 kHz, 14 kHz, 16 kHz, UP, FLAT, DOWN, 80 Hz");
}

TEST_F(AccessibilityTest, HiddenAndUnreachableControlsAreNotOffered)
{
    QAccessibleInterface* window = of(&form);
    // Just the window's direct children are gathered, as a screen reader meets them when it steps
    // through the window.
    QList<QObject*> offered;
    for (int i = 0; i < window->childCount(); ++i)
        offered << window->child(i)->object();
    // The casts give the list one element type, since the controls are of different classes.
    for (QObject* kept : {static_cast<QObject*>(form.CheckBox1), static_cast<QObject*>(form.CheckBox2),
                          static_cast<QObject*>(form.ListBox2)}) {
        EXPECT_FALSE(offered.contains(kept)) << kept->metaObject()->className();
        // The control still has an interface when asked for directly; -1 says that the window does
        // not count it among its children.
        EXPECT_EQ(window->indexOfChild(of(kept)), -1);
    }
    for (QObject* shown : {static_cast<QObject*>(form.PlayBtn), static_cast<QObject*>(form.ListBox3),
                           static_cast<QObject*>(form.TrackBarVolume)}) {
        EXPECT_TRUE(offered.contains(shown)) << name(shown).toStdString();
        // Index and child must agree: looking a control up and fetching the child at that index
        // has to lead back to the same object.
        EXPECT_EQ(window->child(window->indexOfChild(of(shown)))->object(), shown);
    }
}

} // namespace
