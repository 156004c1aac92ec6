/*
 * Drives the controls one by one, from code and with simulated mouse and keys, and counts how
 * often their handlers run. The list box keeps quiet when code selects a row, while the check box
 * and the slider run their handlers on a change from code too, but not when the value stays the
 * same. Errors thrown by handlers end up in the error box shared by the test program, so the tests
 * that read its messages clear them first. The seek bar and the status bar are checked for their
 * ranges, mouse coordinates and widths.
 */
#include "playlist/Playlist.h"
#include "support/ApplicationErrorBox.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/RunHandler.h"
#include "ui/controls/SeekBar.h"
#include "ui/controls/Slider.h"
#include "ui/controls/StatusBar.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A list on screen showing the paths of a playlist.
struct ShownList {
    // Row positions and mouse events need a list that is laid out on screen, so the constructor
    // waits until it is exposed. It uses EXPECT because an ASSERT cannot return from a
    // constructor.
    ShownList(std::initializer_list<const char*> entries)
    {
        list.resize(200, 200);
        QStringList paths;
        for (const char* e : entries)
            paths.append(QString::fromUtf8(e));
        playlist.restore(paths, {});
        list.onClick = [this] { ++clicks; };
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // The point is in the viewport's coordinates, so events made from it must go to the viewport
    // and not to the list.
    QPoint rowCentre(int row) const { return list.visualRect(list.model()->index(row, 0)).center(); }
    void clickRow(int row) { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(row)); }
    // Declared before list, which keeps a pointer to it, so that it is also destroyed after it.
    Playlist playlist;
    ListBox list {&playlist, Playlist::Column::Paths};
    int clicks = 0;
};

TEST(ListBoxTest, SelectionFromCodeRunsNoHandlerButTheUsersDoes)
{
    ShownList s({"a", "b", "c"});
    // A new row, the same row again and -1 for no row: none of the three counts as a click.
    s.list.setSelectedIndex(1);
    s.list.setSelectedIndex(1);
    EXPECT_EQ(s.list.selectedIndex(), 1);
    s.list.setSelectedIndex(-1);
    EXPECT_EQ(s.list.selectedIndex(), -1);
    EXPECT_EQ(s.clicks, 0);

    s.clickRow(2);
    EXPECT_EQ(s.list.selectedIndex(), 2);
    EXPECT_EQ(s.clicks, 1);
    // The list is 200 high and three rows end well above 190. Empty space neither clears the
    // selection nor counts as a click.
    QTest::mouseClick(s.list.viewport(), Qt::LeftButton, {}, {100, 190}); // below the entries
    EXPECT_EQ(s.list.selectedIndex(), 2);
    EXPECT_EQ(s.clicks, 1);

    s.list.setFocus();
    // Moving the selection with a key counts as a click by the user: from row 2 to 1 makes the
    // second.
    QTest::keyClick(&s.list, Qt::Key_Up);
    EXPECT_EQ(s.list.selectedIndex(), 1);
    EXPECT_EQ(s.clicks, 2);
    QTest::keyClick(&s.list, Qt::Key_Up);
    QTest::keyClick(&s.list, Qt::Key_Up); // already at the top: no move, no click
    EXPECT_EQ(s.list.selectedIndex(), 0);
    EXPECT_EQ(s.clicks, 3);
}

// What the design's single-selection list box does with the mouse: the row selected is always the
// one the handlers were told of.
TEST(ListBoxTest, MouseSelectsOneRowAndClicksOnceOnRelease)
{
    using Event = std::pair<QEvent::Type, Qt::MouseButton>;
    const struct {
        const char* what;
        std::vector<std::pair<int, Event>> steps; // row under the mouse, event
        Qt::KeyboardModifiers modifiers;
        int selected;
        int clicks;
    } cases[] = {
        {"left click", {{2, {QEvent::MouseButtonPress, Qt::LeftButton}}, {2, {QEvent::MouseButtonRelease, Qt::LeftButton}}},
         {}, 2, 1},
        {"right click", {{2, {QEvent::MouseButtonPress, Qt::RightButton}}, {2, {QEvent::MouseButtonRelease, Qt::RightButton}}},
         {}, 0, 0},
        {"press on 1, drag to 3",
         {{1, {QEvent::MouseButtonPress, Qt::LeftButton}},
          {2, {QEvent::MouseMove, Qt::NoButton}},
          {3, {QEvent::MouseMove, Qt::NoButton}},
          {3, {QEvent::MouseButtonRelease, Qt::LeftButton}}},
         {}, 3, 1},
        {"ctrl+click on the selected row",
         {{0, {QEvent::MouseButtonPress, Qt::LeftButton}}, {0, {QEvent::MouseButtonRelease, Qt::LeftButton}}},
         Qt::ControlModifier, 0, 1},
    };
    for (const auto& c : cases) {
        ShownList s({"a", "b", "c", "d"});
        // Starting from row 0 lets the right click's expected 0 mean that the selection did not
        // move.
        s.list.setSelectedIndex(0);
        // The list reports -1 for no selection, so -2 cannot be mistaken for something the handler
        // saw.
        int selectedAtClick = -2;
        // This replaces the counting handler of ShownList, so it counts too. It reads the
        // selection inside the handler, which shows that the row was already selected when the
        // handler ran.
        s.list.onClick = [&] {
            ++s.clicks;
            selectedAtClick = s.list.selectedIndex();
        };
        for (const auto& [row, event] : c.steps) {
            const QPointF at = s.rowCentre(row);
            // Qt reports the buttons still held apart from the one that caused the event: none
            // after a release, the left one during a drag although a move has no button of its
            // own, and the pressed one on a press.
            const Qt::MouseButtons held =
                event.first == QEvent::MouseButtonRelease ? Qt::NoButton
                : event.first == QEvent::MouseMove        ? Qt::MouseButtons(Qt::LeftButton)
                                                          : Qt::MouseButtons(event.second);
            QMouseEvent e(event.first, at, s.list.viewport()->mapToGlobal(at), event.second, held, c.modifiers);
            QCoreApplication::sendEvent(s.list.viewport(), &e);
        }
        EXPECT_EQ(s.list.selectedIndex(), c.selected) << c.what;
        EXPECT_EQ(s.clicks, c.clicks) << c.what;
        if (c.clicks > 0) {
            EXPECT_EQ(selectedAtClick, c.selected) << c.what;
        }
    }
}

// The list shows what its playlist column holds and selects, whoever changed it.
TEST(ListBoxTest, ShowsItsColumnAndFollowsItsChanges)
{
    ShownList s({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    const auto shown = [&] {
        QStringList rows;
        for (int row = 0; row < s.list.model()->rowCount(); ++row)
            rows << s.list.model()->index(row, 0).data().toString();
        return rows;
    };
    // Reads the view's own selection, not selectedIndex(), so it tests the row that is
    // highlighted.
    const auto shownSelection = [&] {
        const QModelIndexList rows = s.list.selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    };
    s.playlist.select(Playlist::Column::Paths, 2);
    EXPECT_EQ(shownSelection(), 2);
    // Removing a row above the selected one shifts the selection from 2 to 1, where the same path,
    // c.mp3, now stands.
    s.playlist.removePath(0);
    EXPECT_EQ(shown(), QStringList({"/m/b.mp3", "/m/c.mp3"}));
    EXPECT_EQ(shownSelection(), 1);
    s.playlist.append("/m/d.mp3");
    EXPECT_EQ(shown(), QStringList({"/m/b.mp3", "/m/c.mp3", "/m/d.mp3"}));
    s.playlist.removePath(1); // the selected one
    EXPECT_EQ(shownSelection(), -1);
    s.playlist.clear();
    EXPECT_EQ(shown(), QStringList());
    // The playlist made these changes, not the user, so no click was reported.
    EXPECT_EQ(s.clicks, 0);
}

TEST(ListBoxTest, AnErrorEscapingAUserHandlerIsShownAndTheProgramGoesOn)
{
    RecordingDialogs& dialogs = applicationErrorBox();
    dialogs.messages.clear();
    ShownList s({"a", "b"});
    // The list has two entries, so asking for entry 5 throws out of the handler.
    s.list.onClick = [&] { (void)s.list.entry(5); };
    s.clickRow(0);
    s.clickRow(1);
    // The second message shows that the first error did not stop later clicks from being handled,
    // and row 1 is selected although its handler failed.
    EXPECT_EQ(dialogs.messages, QStringList({"List index out of bounds (5)", "List index out of bounds (5)"}));
    EXPECT_EQ(s.list.selectedIndex(), 1);
}

TEST(CheckBoxTest, ClickRunsOnEveryChangeFromCodeAndNeverForTheSameState)
{
    CheckBox box("Shuffle ");
    int clicks = 0;
    box.onClick = [&] { ++clicks; };
    // The box starts unchecked, so the first false changes nothing. Each real change adds one
    // click, and repeating a state adds none.
    const struct {
        bool set;
        int clicksAfter;
    } steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}, {false, 2}};
    for (const auto& step : steps) {
        box.setChecked(step.set);
        EXPECT_EQ(clicks, step.clicksAfter);
    }
}

// A handler whose code sets a check box or a slider from code runs that control's handler through
// Qt; an error there ends the outer handler at that point and is shown once, by the outer one.
TEST(RunHandlerTest, AnErrorOfAHandlerRunFromCodeEndsTheOuterHandler)
{
    RecordingDialogs& dialogs = applicationErrorBox();
    CheckBox box("Shuffle ");
    Slider slider(Qt::Horizontal, 0, 100, 50);
    box.onClick = [] { throw std::runtime_error("from the check box"); };
    slider.onChange = [] { throw std::runtime_error("from the slider"); };
    // Each setter has to change the value, or the handler that throws would not run: the box is
    // flipped, and the slider goes from 50 to 51, inside its range.
    const std::pair<const char*, std::function<void()>> setters[] = {
        {"from the check box", [&] { box.setChecked(!box.isChecked()); }},
        {"from the slider", [&] { slider.setPosition(slider.position() + 1); }},
    };
    for (const auto& [error, set] : setters) {
        dialogs.messages.clear();
        bool afterTheSetter = false;
        runHandler([&] {
            set();
            afterTheSetter = true;
        });
        // The flag stays false because the error passes through the setter and skips the rest of
        // the outer handler. A list of exactly one message shows that the inner handler did not
        // report it as well.
        EXPECT_FALSE(afterTheSetter) << error;
        EXPECT_EQ(dialogs.messages, QStringList({error}));
    }
    // Set outside any handler (as the user would), the control's own handler is the outermost one.
    dialogs.messages.clear();
    box.setChecked(!box.isChecked());
    EXPECT_EQ(dialogs.messages, QStringList({"from the check box"}));
}

TEST(SliderTest, PositionClampsAndChangeRunsOnlyWhenItMoves)
{
    Slider slider(Qt::Horizontal, 0, 100, 50);
    int changes = 0;
    slider.onChange = [&] { ++changes; };
    // The clamped value is what counts as a move: 150 goes to 100 and is a change, but 200
    // afterwards is cut to 100 again and is none.
    const struct {
        int set;
        int position;
        int changesAfter;
    } steps[] = {{50, 50, 0}, {150, 100, 1}, {100, 100, 1}, {200, 100, 1}, {-5, 0, 2}, {30, 30, 3}};
    for (const auto& step : steps) {
        slider.setPosition(step.set);
        EXPECT_EQ(slider.position(), step.position) << step.set;
        EXPECT_EQ(changes, step.changesAfter) << step.set;
    }
}

TEST(SeekBarTest, ClampsPositionsAndReportsMouseInItsOwnCoordinates)
{
    SeekBar bar;
    bar.resize(176, 17);
    bar.setRange(0, 200);
    bar.setPosition(250);
    EXPECT_EQ(bar.position(), 200);
    // Lowering the maximum pulls the position down with it, from 200 to 100.
    bar.setMaximum(100);
    EXPECT_EQ(bar.position(), 100);

    std::vector<std::string> events;
    bar.onMouseDown = [&](Qt::MouseButton, int x, int y) { events.push_back("down " + std::to_string(x) + "," + std::to_string(y)); };
    bar.onMouseMove = [&](int x, int) { events.push_back("move " + std::to_string(x)); };
    bar.onMouseUp = [&](Qt::MouseButton, int x, int) { events.push_back("up " + std::to_string(x)); };
    bar.show();
    QTest::mousePress(&bar, Qt::LeftButton, {}, {88, 5});
    QTest::mouseMove(&bar, {120, 5});
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, {120, 5});
    // The number of moves reported may vary, so just the first and the last event are compared.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "down 88,5");
    EXPECT_EQ(events.back(), "up 120");
}

TEST(StatusBarTest, LastPanelStretchesToTheRightEdge)
{
    StatusBar bar(4);
    bar.resize(263, 22);
    // 263 / 3 is 87 in whole numbers. Three panels of 87 take 261, so the last one gets the
    // remaining 2 instead of the 87 it was given.
    for (int i = 0; i < 4; ++i)
        bar.setPanelWidth(i, 263 / 3);
    EXPECT_EQ(bar.shownPanelWidth(0), 87);
    EXPECT_EQ(bar.shownPanelWidth(2), 87);
    EXPECT_EQ(bar.shownPanelWidth(3), 2);
    bar.setPanelText(1, "Pos=1/3");
    EXPECT_EQ(bar.panelText(1), "Pos=1/3");
}

} // namespace
