/*
 * Tests the tooltip manager, its items and its tip window, largely through mouse movement over
 * shown widgets. A typical test builds a Bench, adds items for its controls, calls
 * RebuildToolTips() to create the tip window, hovers a control and compares the logged events with
 * the order before, show, hide. Waits poll for a state; a fixed wait is used where something must
 * not happen. Tests of items alone use a TToolTipItems without a manager. The last group destroys
 * controls, items or the manager while a tip is up or about to show.
 */
#include "rules/ListError.h"
#include "support/RecordingDialogs.h"
#include "support/ApplicationErrorBox.h"
#include "support/PlayerStack.h"
#include "ui/MainWindow.h"
#include "ui/tooltips/ToolTipManager.h"
#include "ui/tooltips/ToolTipWindow.h"
#include "ui/controls/ImageButton.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>

namespace {

// In milliseconds. waitPastShowPause() waits six times as long, 30 * 6 = 180, so the two stay in
// proportion when this changes.
constexpr int kShowPause = 30;

// Packs a colour with red in the lowest byte and blue in the third: red 0x12, green 0x34 and blue
// 0x56 give 0x563412. Expected colours in the tests use this byte order.
std::uint32_t paletteRgb(QPalette::ColorRole role)
{
    const QColor c = QGuiApplication::palette().color(QPalette::Active, role);
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

// A shown window with controls to give tips to, and a manager whose events are logged with what
// VisibleToolTip held while each ran.
//
//   window
//   +- panel (a plain QWidget: it hosts controls)
//   |  +- inner
//   +- combo (editable: its line edit is a child widget of its own)
//   +- plain
//   +- other
struct Bench {
    Bench()
    {
        window.resize(400, 300);
        panel = new QWidget(&window);
        // The panel ends at x 209 and the controls beside it start at x 230, so the hover points
        // of the tests do not fall on two of them at once.
        panel->setGeometry(10, 10, 200, 120);
        inner = new QPushButton(QStringLiteral("inner"), panel);
        inner->setGeometry(20, 20, 80, 30);
        combo = new QComboBox(&window);
        combo->setEditable(true);
        combo->setGeometry(230, 10, 140, 26);
        plain = new QPushButton(QStringLiteral("plain"), &window);
        plain->setGeometry(230, 60, 100, 30);
        other = new QPushButton(QStringLiteral("other"), &window);
        other->setGeometry(230, 110, 100, 30);
        // named() finds the controls by these object names, and the test tables refer to them.
        for (auto [w, name] : {std::pair<QWidget*, const char*> {panel, "panel"}, {inner, "inner"}, {combo, "combo"},
                               {plain, "plain"}, {other, "other"}})
            w->setObjectName(name);

        manager = new TToolTipManager(&window);
        manager->SetShowPause(kShowPause);
        manager->SetReshowPause(kShowPause);
        // Thirty seconds, so that a tip does not run out of time during a test that has not
        // shortened this pause.
        manager->SetHidePause(30000);
        // A test may put its own handler in place of one of these; that event is then no longer
        // logged.
        manager->OnBeforeShow = [this](TToolTipManager* m, TToolTipItem* i) { log("before", m, i); };
        manager->OnShow = [this](TToolTipManager* m, TToolTipItem* i) { log("show", m, i); };
        manager->OnHide = [this](TToolTipManager* m, TToolTipItem* i) { log("hide", m, i); };

        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Puts the mouse on an empty spot, so that the first hover of a test really enters a
        // control.
        moveAway();
    }

    // An item on plain and one on other, with plain's tip up.
    bool plainAndOtherWithPlainsTipUp()
    {
        // Plain becomes item 0 and other item 1; a test that deletes by index relies on this.
        add(plain, "Plain");
        add(other, "Other");
        manager->RebuildToolTips();
        hover(plain);
        return waitForTip();
    }

    // The control is set before the texts. A tooltip already on the control would first fill the
    // empty title and description, and the arguments then replace both, even with empty strings.
    TToolTipItem* add(QWidget* control, const QString& description, const QString& title = {})
    {
        TToolTipItem* item = manager->ToolTips()->Add();
        item->SetControl(control);
        item->SetDescription(description);
        item->SetTitle(title);
        return item;
    }

    void log(const char* what, TToolTipManager* m, TToolTipItem* item)
    {
        EXPECT_EQ(m, manager.data());
        // Read while the handler runs, so each log line shows whether the manager had already
        // changed VisibleToolTip() at that moment.
        const TToolTipItem* visible = m->VisibleToolTip();
        events << QStringLiteral("%1 %2 (visible: %3)")
                      .arg(QLatin1String(what), item->Description(), visible ? visible->Description() : "none");
    }

    QWidget* named(const QString& name)
    {
        // The combo makes its line edit itself and the bench gives it no name, so it is reached
        // through the combo. An unknown name gives null.
        return name == "combo's line edit" ? combo->lineEdit() : window.findChild<QWidget*>(name);
    }

    // A null point stands for the centre. QPoint(0, 0) counts as null, so the top left corner
    // cannot be asked for.
    static void hover(QWidget* w, QPoint at = {}) { QTest::mouseMove(w, at.isNull() ? w->rect().center() : at); }
    // The point (395, 295) lies inside the 400 by 300 window but on none of its controls.
    void moveAway() { QTest::mouseMove(&window, QPoint(395, 295)); }

    // Null when the manager was deleted or has no tip window, so callers can ask at any time.
    ToolTipWindow* tip() const { return manager ? manager->toolTipWindow() : nullptr; }
    bool waitForTip() const
    {
        // Returns as soon as the tip is up, or false after the default limit of five seconds.
        return QTest::qWaitFor([this] { return tip() && tip()->tipVisible(); });
    }
    bool waitForEvents(int count) const
    {
        // Counts what was logged, so a tip that came and went between two polls is still noticed.
        return QTest::qWaitFor([this, count] { return events.size() >= count; });
    }
    // Long enough for a tip that was going to show to have shown.
    static void waitPastShowPause() { QTest::qWait(kShowPause * 6); }

    // Declared before the window: a tip still up when the window goes reports its going to them.
    QStringList events;
    // Becomes null by itself when a test or a handler deletes the manager.
    QPointer<TToolTipManager> manager;
    QWidget window;
    QWidget* panel;
    QPushButton* inner;
    QComboBox* combo;
    QPushButton* plain;
    QPushButton* other;
};

// ---- The player window ----

TEST(ToolTipManagerTest, PlayerWindowBuildsABalloonWindowWithItsEightButtonsInItemOrder)
{
    PlayerStack stack;
    MainWindow form(stack.commands);
    TToolTipManager* manager = form.ToolTipManager1;
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->BalloonTip());
    EXPECT_TRUE(manager->CenterTip());
    EXPECT_FALSE(manager->Loading());

    // The tip window exists although the form was never shown: it is built together with the form.
    ToolTipWindow* tip = manager->toolTipWindow();
    ASSERT_NE(tip, nullptr);
    // 0x43 is 0x03 plus the balloon bit 0x40. Without a balloon the style is 0x03, as the loading
    // test below checks.
    EXPECT_EQ(tip->windowStyle(), 0x43u);
    EXPECT_EQ(tip->notificationOwner(), manager->ownerWindow());
    // A third of the screen width in whole pixels, for example 1920 / 3 = 640.
    EXPECT_EQ(tip->maxTipWidth(), QGuiApplication::primaryScreen()->geometry().width() / 3);
    EXPECT_EQ(tip->delayTime(TTDT_INITIAL), 500);
    EXPECT_EQ(tip->delayTime(TTDT_AUTOPOP), 5000);
    EXPECT_EQ(tip->delayTime(TTDT_RESHOW), 100);

    // Listed in the order of the collection, which is also the order of registration. The next
    // test relies on PlayBtn being item 1.
    const std::pair<QWidget*, const char*> expected[] = {
        {form.PrevBtn, "Previous"}, {form.PlayBtn, "Play"}, {form.PauseBtn, "Pause/Resume"}, {form.NextBtn, "Next"},
        {form.StopBtn, "Stop"},     {form.CloseBtn, "Exit"}, {form.LoopBtn, "Loop"},         {form.ShuffleBtn, "Shuffle"}};
    // Both counts are asserted, since the loop indexes the collection and the tools up to 7.
    ASSERT_EQ(manager->ToolTips()->Count(), 8);
    ASSERT_EQ(tip->tools().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const TToolTipItem* item = manager->ToolTips()->Items(i);
        EXPECT_EQ(item->Control(), expected[i].first) << i;
        EXPECT_EQ(item->Description(), expected[i].second) << i;
        EXPECT_EQ(item->Title(), "") << i;
        EXPECT_EQ(item->IconType(), ttiNone) << i;
        EXPECT_EQ(item->Color(), clDefault) << i;
        EXPECT_EQ(item->TextColor(), clDefault) << i;
        const ToolTipWindow::Tool& tool = tip->tools()[std::size_t(i)];
        EXPECT_EQ(tool.id, expected[i].first) << i;
        EXPECT_EQ(tool.flags, 0x0113u) << i;
        EXPECT_EQ(tool.owner.data(), manager->ownerWindow()) << i;
        // Qt's own tip would show beside the balloon.
        EXPECT_TRUE(expected[i].first->toolTip().isEmpty()) << i;
    }
}

TEST(ToolTipManagerTest, HoveringAPlayerButtonShowsItsBalloonCentredBelowIt)
{
    PlayerStack stack;
    // Held by pointer so that the test can destroy the window while its tip is still up.
    auto form = std::make_unique<MainWindow>(stack.commands);
    // The tip window is already built at this point; the shorter pause must still take effect.
    form->ToolTipManager1->SetShowPause(kShowPause);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseMove(form.get(), QPoint(5, 5));

    ImageButton* play = form->PlayBtn;
    QTest::mouseMove(play, QPoint(3, 4)); // off-centre: a centred tip does not follow the mouse
    // Tells at the end whether the tip window was destroyed, without reading a dead object.
    const QPointer<ToolTipWindow> tip = form->ToolTipManager1->toolTipWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->tipVisible(); }));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->tipTool(), play);
    EXPECT_EQ(tip->tipText(), "Play");
    EXPECT_EQ(tip->tipTitle(), "");
    EXPECT_EQ(form->ToolTipManager1->VisibleToolTip(), form->ToolTipManager1->ToolTips()->Items(1));
    // The platform's tip colours.
    EXPECT_EQ(tip->tipShownBkColor(), paletteRgb(QPalette::ToolTipBase));
    EXPECT_EQ(tip->tipShownTextColor(), paletteRgb(QPalette::ToolTipText));

    // Its stem points at the middle of the button's lower edge, and the balloon hangs centred below.
    const QPoint bottomCentre = play->mapToGlobal(QPoint(play->width() / 2, play->height()));
    EXPECT_TRUE(tip->tipCentred());
    EXPECT_FALSE(tip->tipAboveAnchor());
    EXPECT_EQ(tip->tipAnchor(), bottomCentre);
    const QRect balloon = tip->geometry();
    // The anchor is at y = height(), the first row below the button, whose last row is height() -
    // 1. A balloon that starts there does not cover the button.
    EXPECT_EQ(balloon.top(), bottomCentre.y());
    // QRect::center() rounds down: a width of 100 starting at 0 has its centre at 49, while half
    // of the width is 50. Hence the tolerance of one pixel.
    EXPECT_LE(std::abs(balloon.center().x() - bottomCentre.x()), 1);
    EXPECT_FALSE(balloon.intersects(QRect(play->mapToGlobal(QPoint(0, 0)), play->size())));

    // Closing the player window with the tip up takes the tip window with it.
    form.reset();
    EXPECT_TRUE(tip.isNull());
}

// ---- Showing and hiding ----

TEST(ToolTipManagerTest, EventsAroundATipSeeVisibleToolTipChangeBetweenThem)
{
    Bench b;
    TToolTipItem* item = b.add(b.plain, "Plain");
    b.manager->RebuildToolTips();

    Bench::hover(b.plain);
    ASSERT_TRUE(b.waitForTip());
    // OnShow still sees no visible item: VisibleToolTip() is set only after the handler has
    // returned.
    EXPECT_EQ(b.events, QStringList({"before Plain (visible: none)", "show Plain (visible: none)"}));
    EXPECT_EQ(b.manager->VisibleToolTip(), item);

    b.moveAway();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.tip()->tipVisible(); }));
    // On the way out the order is reversed, and the item is cleared before OnHide runs.
    EXPECT_EQ(b.events.last(), "hide Plain (visible: none)");
    EXPECT_EQ(b.manager->VisibleToolTip(), nullptr);
}

TEST(ToolTipManagerTest, EveryWayATipGoesReportsItOnceAndItStaysAwayWhileTheMouseRests)
{
    // An empty function means that there is nothing to do at that stage. When the hide pause runs
    // out, for instance, the tip goes by itself and needs no dismissing.
    const struct {
        const char* what;
        std::function<void(Bench&)> before; // before the tip shows
        std::function<void(Bench&)> dismiss; // once it is up
        bool canComeBack; // a control that is still there shows its tip again after the mouse re-enters it
    } cases[] = {
        {"the mouse leaves", {}, [](Bench& b) { b.moveAway(); }, true},
        {"a click on the control", {}, [](Bench& b) { QTest::mouseClick(b.plain, Qt::LeftButton); }, true},
        {"the hide pause runs out", [](Bench& b) { b.manager->SetHidePause(50); }, {}, true},
        {"the control is hidden", {}, [](Bench& b) { b.plain->hide(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bench for each case, so the events start from an empty list.
        Bench b;
        b.add(b.plain, "Plain");
        b.manager->RebuildToolTips();
        if (c.before)
            c.before(b);
        Bench::hover(b.plain);
        // Waiting on the events, not on the tip: a tip with a short hide pause may be up only briefly.
        ASSERT_TRUE(b.waitForEvents(2));

        if (c.dismiss)
            c.dismiss(b);
        // The third event is the hide. Reading the log also covers the case in which the tip went
        // before this line was reached.
        ASSERT_TRUE(b.waitForEvents(3));
        EXPECT_FALSE(b.tip()->tipVisible());
        EXPECT_FALSE(b.tip()->isVisible());
        EXPECT_EQ(b.events, QStringList({"before Plain (visible: none)", "show Plain (visible: none)",
                                         "hide Plain (visible: none)"}));
        EXPECT_EQ(b.manager->VisibleToolTip(), nullptr);

        // After the click or the end of the hide pause the mouse still rests on the control. The
        // count must stay at three, which shows that resting alone does not bring the tip back.
        Bench::waitPastShowPause();
        EXPECT_EQ(b.events.size(), 3);
        if (c.canComeBack) {
            // Leaving and entering again adds a before and a show, so the fifth event, at index 4,
            // is the second show.
            b.moveAway();
            Bench::hover(b.plain);
            EXPECT_TRUE(b.waitForEvents(5));
            EXPECT_EQ(b.events.value(4), "show Plain (visible: none)");
        }
    }
}

TEST(ToolTipManagerTest, MovingFromOneTipToTheNextTakesOnlyTheReshowPause)
{
    Bench b;
    ASSERT_TRUE(b.plainAndOtherWithPlainsTipUp());

    // A tip that waited for this show pause would not come within the wait below.
    b.manager->SetShowPause(60000);
    Bench::hover(b.other);
    // Visibility alone would not do, since the first tip may still be up when the wait begins. The
    // text tells the two apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.tip()->tipVisible() && b.tip()->tipText() == "Other"; }));
    // The first tip is reported hidden before the second is prepared, so the two never overlap.
    EXPECT_EQ(b.events, QStringList({"before Plain (visible: none)", "show Plain (visible: none)",
                                     "hide Plain (visible: none)", "before Other (visible: none)",
                                     "show Other (visible: none)"}));
}

TEST(ToolTipManagerTest, ATipPointsAtItsControlOrHangsBelowTheMouseAndStaysOnTheScreen)
{
    // The available geometry leaves out areas such as a task bar, and tips must keep clear of
    // those as well.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* what;
        bool balloon;
        bool centred;
        bool inTheCorner; // the control near the bottom right corner of the screen
    } cases[] = {
        {"balloon centred below its control", true, true, false},
        {"balloon centred above its control, kept on the screen", true, true, true},
        {"plain tip below the mouse", false, false, false},
        {"plain tip above the mouse, kept on the screen", false, false, true},
        {"balloon below the mouse", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        if (c.inTheCorner) {
            // Plain then reaches from 40 to 11 pixels above the bottom edge. Too little room is
            // left below it, so the tip has to go above.
            b.window.move(screen.right() - 340, screen.bottom() - 100);
            // Moving the window can leave the mouse over another part of it, so it is parked again
            // before the hover.
            b.moveAway();
        }
        // The long text makes the tip wider than the 100 pixel button, so a tip placed at the
        // right edge has to be shifted to stay on the screen.
        b.add(b.plain, "A description long enough to be much wider than the button it describes");
        b.manager->SetBalloonTip(c.balloon);
        b.manager->SetCenterTip(c.centred);
        b.manager->RebuildToolTips();
        const QPoint at(10, 10);
        Bench::hover(b.plain, at);
        ASSERT_TRUE(b.waitForTip());

        const ToolTipWindow* tip = b.tip();
        const QRect shape = tip->geometry();
        EXPECT_EQ((tip->windowStyle() & TTS_BALLOON) != 0, c.balloon);
        EXPECT_TRUE(screen.contains(shape)) << shape.x() << "," << shape.y();
        EXPECT_EQ(tip->tipAboveAnchor(), c.inTheCorner);
        // A tip above touches its anchor with its lowest row, a tip below with its top row.
        EXPECT_EQ(c.inTheCorner ? shape.bottom() : shape.top(), tip->tipAnchor().y());
        const QPoint mouse = b.plain->mapToGlobal(at);
        if (c.centred) {
            const int middle = b.plain->width() / 2;
            // Above the button the anchor is at y = -1, the row just over it; below, it is at
            // height(), the row just under it. Both lie at half the width, 50 of 100.
            EXPECT_EQ(tip->tipAnchor(), b.plain->mapToGlobal(c.inTheCorner ? QPoint(middle, -1)
                                                                          : QPoint(middle, b.plain->height())));
        } else {
            // Only x is compared with the mouse; the vertical distance is not fixed here, beyond
            // the tip not covering the mouse.
            EXPECT_EQ(tip->tipAnchor().x(), mouse.x());
            EXPECT_FALSE(shape.contains(mouse)); // the mouse stays on its control
        }
    }
}

TEST(ToolTipManagerTest, TheItemThatAnswersForTheControlUnderTheMouseGivesTheTip)
{
    struct ItemSetup {
        const char* control;
        const char* description;
        const char* title;
        TColor color;
    };
    // An item on the very control wins over one on its container, whatever their order; of two on
    // the same control the later wins. A value with 0xFF in its top byte names a system colour by
    // index, such as 15 for the button colour, and is looked up in the palette.
    const struct {
        const char* what;
        std::vector<ItemSetup> items;
        const char* hovered;
        QPoint at; // inside the hovered widget; the centre when null
        const char* text; // nullptr: no tip
        const char* title;
        std::uint32_t bkColor;
    } cases[] = {
        {"two items on one control: the later one",
         {{"plain", "first", "One", 0x0000FF}, {"plain", "second", "Two", 0x00FF00}},
         "plain", {}, "second", "Two", 0x00FF00},
        {"inner control stored first: its own item, not its container's",
         {{"inner", "inner", "", clDefault}, {"panel", "panel", "", clDefault}},
         "inner", {}, "inner", "", paletteRgb(QPalette::ToolTipBase)},
        {"inner control stored last: its own item",
         {{"panel", "panel", "", clDefault}, {"inner", "inner", "", clDefault}},
         "inner", {}, "inner", "", paletteRgb(QPalette::ToolTipBase)},
        {"the container beside its inner control",
         {{"panel", "panel", "", 0x123456}, {"inner", "inner", "", clDefault}},
         "panel", QPoint(150, 100), "panel", "", 0x123456},
        {"a control's own child widget shows the control's tip",
         {{"combo", "combo", "Combo", clDefault}},
         "combo's line edit", {}, "combo", "Combo", paletteRgb(QPalette::ToolTipBase)},
        {"a system colour is looked up",
         {{"plain", "plain", "", 0xFF000000 | 15}},
         "plain", {}, "plain", "", paletteRgb(QPalette::Button)},
        {"an empty description shows nothing", {{"plain", "", "Title", clDefault}}, "plain", {}, nullptr, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        // Items are added in table order, since that order decides between two items on one
        // control.
        for (const ItemSetup& setup : c.items)
            b.add(b.named(setup.control), setup.description, setup.title)->SetColor(setup.color);
        b.manager->RebuildToolTips();
        // For the panel case the point (150, 100) lies beside inner, which covers x 20 to 99 and y
        // 20 to 49 of the panel.
        Bench::hover(b.named(c.hovered), c.at);
        if (!c.text) {
            Bench::waitPastShowPause();
            EXPECT_FALSE(b.tip()->tipVisible());
            // The two spaces are where the empty description stands. OnBeforeShow is still called,
            // because a handler could fill the text in.
            EXPECT_EQ(b.events, QStringList({"before  (visible: none)"})); // asked, never shown
            continue;
        }
        ASSERT_TRUE(b.waitForTip());
        EXPECT_EQ(b.tip()->tipText(), c.text);
        EXPECT_EQ(b.tip()->tipTitle(), c.title);
        EXPECT_EQ(b.tip()->tipShownBkColor(), c.bkColor);
        EXPECT_EQ(b.tip()->tipShownTextColor(), paletteRgb(QPalette::ToolTipText));
        EXPECT_EQ(b.manager->VisibleToolTip()->Description(), c.text);
    }
}

TEST(ToolTipManagerTest, OnBeforeShowMayStillChangeTheTipAndThePreparedIconFollowsTheItem)
{
    Bench b;
    TToolTipItem* item = b.add(b.plain, "Plain", "Title");
    b.manager->RebuildToolTips();
    // The item's own picture wins when both are set; a null one falls back to the manager's
    // default. A built-in icon needs neither.
    const struct {
        TToolTipIcon icon;
        QIcon itemIcon;
        QIcon defaultIcon;
        int expectedIcon; // -1: a picture of our own, the item's or else the manager's
    } cases[] = {
        {ttiWarningLarge, {}, {}, TTI_WARNING_LARGE},
        {ttiCustom, QIcon(QPixmap(16, 16)), QIcon(QPixmap(8, 8)), -1},
        {ttiCustom, {}, QIcon(QPixmap(8, 8)), -1},
    };
    for (const auto& c : cases) {
        b.manager->SetDefaultCustomIcon(c.defaultIcon);
        // Takes the place of the logging handler. Text and icon are changed here, after the hover
        // began, and must still reach the tip that is being prepared.
        b.manager->OnBeforeShow = [&](TToolTipManager*, TToolTipItem* i) {
            i->SetDescription("changed");
            i->SetIconType(c.icon);
            i->SetCustomIcon(c.itemIcon);
        };
        b.moveAway();
        Bench::hover(b.plain);
        ASSERT_TRUE(b.waitForTip());
        EXPECT_EQ(b.tip()->tipText(), "changed");
        EXPECT_EQ(b.tip()->titleIcon(), c.expectedIcon);
        if (c.expectedIcon == -1) {
            // QIcon has no comparison operator, but copies of one icon share their cacheKey().
            const QIcon& wanted = c.itemIcon.isNull() ? c.defaultIcon : c.itemIcon;
            EXPECT_EQ(b.tip()->titleCustomIcon().cacheKey(), wanted.cacheKey());
        }
        // The change is made to the item itself, so it remains after the tip is gone.
        EXPECT_EQ(item->Description(), "changed");
    }
}

TEST(ToolTipManagerTest, ChangingTheDefaultColourChangesTheNextTipNotTheOneUp)
{
    Bench b;
    b.add(b.plain, "Plain");
    b.manager->RebuildToolTips();
    Bench::hover(b.plain);
    ASSERT_TRUE(b.waitForTip());
    const std::uint32_t before = paletteRgb(QPalette::ToolTipBase);
    EXPECT_EQ(b.tip()->tipShownBkColor(), before);

    // The item has no colour of its own, so it takes the manager's default each time its tip is
    // prepared.
    b.manager->SetDefaultColor(0x00FF00);
    b.manager->SetDefaultTextColor(0xFF0000);
    EXPECT_EQ(b.tip()->tipShownBkColor(), before);
    EXPECT_EQ(b.tip()->tipBkColor(), before); // nothing is sent until the next tip is prepared

    b.moveAway();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.tip()->tipVisible(); }));
    Bench::hover(b.plain);
    ASSERT_TRUE(b.waitForTip());
    EXPECT_EQ(b.tip()->tipShownBkColor(), 0x00FF00u);
    // With red in the lowest byte, 0xFF0000 is blue.
    EXPECT_EQ(b.tip()->tipShownTextColor(), 0xFF0000u);
}

TEST(ToolTipManagerTest, ColoursReachTheTipWindowAsPlainRgb)
{
    // A plain value passes through unchanged. With 0xFF in the top byte the rest is a system
    // colour index that is mapped to a palette role, and an index without a role gives 0, which is
    // black.
    const struct {
        TColor color;
        std::uint32_t rgb;
    } cases[] = {
        {0x00123456, 0x00123456},
        {clInfoBk, paletteRgb(QPalette::ToolTipBase)},
        {clInfoText, paletteRgb(QPalette::ToolTipText)},
        {0xFF000000 | 5, paletteRgb(QPalette::Base)},
        {0xFF000000 | 8, paletteRgb(QPalette::Text)},
        {0xFF000000 | 13, paletteRgb(QPalette::Highlight)},
        {0xFF000000 | 14, paletteRgb(QPalette::HighlightedText)},
        {0xFF000000 | 18, paletteRgb(QPalette::ButtonText)},
        {0xFF000000 | 1, 0}, // COLOR_BACKGROUND: no palette role
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToRGB(c.color), c.rgb) << std::hex << c.color;
}

// ---- Settings ----

TEST(ToolTipManagerTest, DelaysReachTheTipWindowAtOnceAsTheirLow16Bits)
{
    // Only the low 16 bits are sent: 70000 - 65536 = 4464, and 0x10000 + 250 leaves 250. The
    // largest value, 65535, arrives whole and does not turn negative.
    const struct {
        void (TToolTipManager::*set)(std::uint32_t);
        int which;
        std::uint32_t value;
        int sent;
    } cases[] = {
        {&TToolTipManager::SetShowPause, TTDT_INITIAL, 70000, 4464},
        {&TToolTipManager::SetHidePause, TTDT_AUTOPOP, 0x10000 + 250, 250},
        {&TToolTipManager::SetReshowPause, TTDT_RESHOW, 65535, 65535},
    };
    for (const auto& c : cases) {
        // A plain QObject will do as the owner; no widget is needed to build the tip window.
        QObject owner;
        TToolTipManager manager(&owner);
        (manager.*c.set)(c.value); // no tip window yet: only stored
        EXPECT_EQ(manager.toolTipWindow(), nullptr);
        manager.RebuildToolTips();
        // The value stored before the window existed has been handed over by the rebuild.
        EXPECT_EQ(manager.toolTipWindow()->delayTime(c.which), c.sent) << c.value;
        (manager.*c.set)(c.value - 1);
        // This time the setter ran with a window present, and the new value must be there without
        // another rebuild.
        EXPECT_EQ(manager.toolTipWindow()->delayTime(c.which), c.sent - 1) << c.value;
    }
}

TEST(ToolTipManagerTest, DisablingRemovesTheWindowWithoutAnEventAndEnablingBringsTheSameTipsBack)
{
    Bench b;
    TToolTipItem* item = b.add(b.plain, "Plain");
    b.add(b.other, "Other");
    b.manager->RebuildToolTips();
    Bench::hover(b.plain);
    ASSERT_TRUE(b.waitForTip());
    const QPointer<ToolTipWindow> first = b.tip();
    // Drops the before and show of the first tip, so that an empty list below proves that
    // disabling reports no hide.
    b.events.clear();

    b.manager->SetEnabled(false);
    EXPECT_EQ(b.tip(), nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(b.manager->VisibleToolTip(), nullptr);
    EXPECT_TRUE(b.events.isEmpty());
    b.manager->RebuildToolTips(); // refused while disabled
    EXPECT_EQ(b.tip(), nullptr);
    // Enters the control afresh, since a mouse at rest would bring no tip even with an enabled
    // manager.
    b.moveAway();
    Bench::hover(b.plain);
    Bench::waitPastShowPause();
    EXPECT_TRUE(b.events.isEmpty());

    // The items were kept while the window was gone, so enabling registers both again in their old
    // order.
    b.manager->SetEnabled(true);
    ASSERT_NE(b.tip(), nullptr);
    ASSERT_EQ(b.tip()->tools().size(), 2u);
    EXPECT_EQ(b.tip()->tools()[0].id, b.plain);
    EXPECT_EQ(b.tip()->tools()[1].id, b.other);
    b.moveAway();
    Bench::hover(b.plain);
    ASSERT_TRUE(b.waitForTip());
    EXPECT_EQ(b.tip()->tipText(), "Plain");
    EXPECT_EQ(b.manager->VisibleToolTip(), item);
}

TEST(ToolTipManagerTest, WhileLoadingNothingIsBuiltAndLoadedBuildsEverything)
{
    QWidget window;
    auto* a = new QPushButton(&window);
    auto* c = new QPushButton(&window);
    TToolTipManager manager(&window);
    // From here until Loaded(), changes are only stored. Even switching Enabled off and on, which
    // rebuilds the tip window at other times, creates none.
    manager.BeginLoading();
    manager.ToolTips()->Add()->SetControl(a);
    manager.ToolTips()->Add()->SetControl(c);
    manager.SetBalloonTip(false);
    manager.SetCenterTip(true);
    manager.SetEnabled(false);
    manager.SetEnabled(true);
    EXPECT_EQ(manager.toolTipWindow(), nullptr);

    manager.Loaded();
    ASSERT_NE(manager.toolTipWindow(), nullptr);
    // The balloon setting made while loading is used now: 0x03 is the style without the balloon
    // bit.
    EXPECT_EQ(manager.toolTipWindow()->windowStyle(), 0x03u);
    ASSERT_EQ(manager.toolTipWindow()->tools().size(), 2u);
    EXPECT_EQ(manager.toolTipWindow()->tools()[0].id, a);
    EXPECT_EQ(manager.toolTipWindow()->tools()[1].id, c);
    EXPECT_EQ(manager.toolTipWindow()->tools()[1].flags, 0x0113u);

    // Built: a control given to an item registers at once, one taken from it unregisters.
    TToolTipItem* late = manager.ToolTips()->Add();
    // The window holds both buttons but gets a single record, so the count goes from 2 to 3.
    late->SetControl(&window);
    EXPECT_EQ(manager.toolTipWindow()->tools().size(), 3u);
    late->SetControl(nullptr);
    EXPECT_EQ(manager.toolTipWindow()->tools().size(), 2u);
}

TEST(ToolTipManagerTest, RegistrationCoversAControlsChildrenUnlessItHostsControls)
{
    Bench b;
    TToolTipItem* panelItem = b.add(b.panel, "panel");
    TToolTipItem* comboItem = b.add(b.combo, "combo");
    TToolTipItem* plainItem = b.add(b.plain, "plain");
    b.manager->RebuildToolTips();
    // Counts the tools registered under one widget; a widget may have more than one record.
    const auto records = [&](const QWidget* w) {
        int n = 0;
        for (const auto& t : b.tip()->tools())
            n += t.id == w;
        return n;
    };
    EXPECT_EQ(records(b.panel), 1);
    EXPECT_EQ(records(b.inner), 0); // a panel's controls may have tips of their own
    EXPECT_EQ(records(b.combo), 1);
    // The line edit fills much of the combo and receives the mouse there, so it needs a record of
    // its own.
    EXPECT_EQ(records(b.combo->lineEdit()), 1);
    EXPECT_EQ(records(b.plain), 1);

    // Unregistering takes only the control's own record; Refresh adds one beside the old.
    comboItem->SetControl(nullptr);
    EXPECT_EQ(records(b.combo), 0);
    EXPECT_EQ(records(b.combo->lineEdit()), 1);
    plainItem->Refresh();
    EXPECT_EQ(records(b.plain), 2);
    EXPECT_EQ(panelItem->Control(), b.panel);
}

TEST(ToolTipManagerTest, AControlsHintFillsAnEmptyTitleAndDescription)
{
    // The part before the first '|' fills the title and the rest the description, so "a|b|c" gives
    // "a" and "b|c". Without a '|' the whole hint fills both. Text that is already set is kept.
    const struct {
        const char* hint;
        const char* title;
        const char* description;
        const char* expectedTitle;
        const char* expectedDescription;
    } cases[] = {
        {"Play|Starts the track", "", "", "Play", "Starts the track"},
        {"Play", "", "", "Play", "Play"},
        {"a|b|c", "", "", "a", "b|c"},
        {"|long only", "", "", "", "long only"},
        {"Play|Long", "Mine", "", "Mine", "Long"},
        {"Play|Long", "", "Mine", "Play", "Mine"},
    };
    for (const auto& c : cases) {
        QWidget control;
        control.setToolTip(c.hint);
        TToolTipItems items(nullptr);
        TToolTipItem* item = items.Add();
        item->SetTitle(c.title);
        item->SetDescription(c.description);
        // The hint is read when the control is set, so the title and description have to be in
        // place before this line.
        item->SetControl(&control);
        EXPECT_EQ(item->Title(), c.expectedTitle) << c.hint;
        EXPECT_EQ(item->Description(), c.expectedDescription) << c.hint;
    }
}

TEST(ToolTipManagerTest, QtsOwnTipNeverShowsOverARegisteredControl)
{
    Bench b;
    b.plain->setToolTip("Short|Long");
    // The item gets no text of its own; title and description come from the hint "Short|Long".
    b.manager->ToolTips()->Add()->SetControl(b.plain);
    b.manager->RebuildToolTips();
    const QPoint at = b.plain->rect().center();
    // The event that asks a widget for its own tip is sent directly, without waiting for Qt's
    // delay.
    QHelpEvent help(QEvent::ToolTip, at, b.plain->mapToGlobal(at));
    // True means that the event was consumed, so Qt does not go on to show its tip.
    EXPECT_TRUE(QApplication::sendEvent(b.plain, &help));
    EXPECT_FALSE(QToolTip::isVisible());

    Bench::hover(b.plain);
    ASSERT_TRUE(b.waitForTip());
    EXPECT_EQ(b.tip()->tipTitle(), "Short");
    EXPECT_EQ(b.tip()->tipText(), "Long");
    EXPECT_FALSE(QToolTip::isVisible());
}

// ---- Items and their collection ----

class TOtherItem : public TCollectionItem {
public:
    // Appears in the error message when an item of this unrelated class is assigned.
    QString ClassName() const override { return QStringLiteral("TOtherItem"); }
};

// Changes only the class name, so that the display name of an empty item reveals which class a
// collection created.
class TNamedItem : public TToolTipItem {
public:
    using TToolTipItem::TToolTipItem;
    QString ClassName() const override { return QStringLiteral("TNamedItem"); }
};

TEST(ToolTipManagerTest, DisplayNamesOfItems)
{
    // Title and description are joined by a space only when both are there. With neither, the
    // class name stands in.
    const struct {
        const char* title;
        const char* description;
        const char* name;
    } cases[] = {
        {"A", "B", "<A> B"},
        {"A", "", "<A>"},
        {"", "B", "B"},
        {"", "", "TToolTipItem"},
    };
    TToolTipItems items(nullptr);
    TToolTipItem* item = items.Add();
    for (const auto& c : cases) {
        item->SetTitle(c.title);
        item->SetDescription(c.description);
        EXPECT_EQ(item->GetDisplayName(), c.name);
    }
    // A collection made for a derived item class creates that class.
    TToolTipItems named(nullptr, toolTipItemClass<TNamedItem>());
    EXPECT_EQ(named.Add()->GetDisplayName(), "TNamedItem");
}

TEST(ToolTipManagerTest, AssignCopiesInOrderSoTheSourcesTitleAndDescriptionReplaceTheHint)
{
    QWidget control;
    control.setToolTip("Hint|Long hint");
    TToolTipItems sources(nullptr);
    TToolTipItem* source = sources.Add();
    source->SetTitle("Source");
    source->SetControl(&control); // keeps "Source", takes "Long hint"
    // Cleared after the control was set, so the source has an empty description although its
    // control has a hint. That is what makes the order of copying visible.
    source->SetDescription("");
    source->SetIconType(ttiCustom);
    source->SetCustomIcon(QIcon(QPixmap(4, 4)));
    source->SetColor(0x010203);
    source->SetTextColor(clInfoBk);

    // The second collection shows that items can be copied between collections that have no
    // manager.
    TToolTipItems targets(nullptr);
    targets.Add();
    targets.SetItems(0, source);
    const TToolTipItem* target = targets[0];
    EXPECT_EQ(target->Control(), &control);
    EXPECT_EQ(target->Title(), "Source");
    EXPECT_EQ(target->Description(), ""); // the hint filled it, the source's empty one replaced it
    EXPECT_EQ(target->IconType(), ttiCustom);
    EXPECT_FALSE(target->CustomIcon().isNull());
    EXPECT_EQ(target->Color(), 0x010203u);
    EXPECT_EQ(target->TextColor(), clInfoBk);

    const TOtherItem other;
    const struct {
        const TCollectionItem* source;
        const char* message;
    } refused[] = {
        {&other, "Cannot assign a TOtherItem to a TToolTipItem"},
        {nullptr, "Cannot assign a nil to a TToolTipItem"},
    };
    for (const auto& r : refused) {
        // Caught by hand instead of with EXPECT_THROW, because the text of the exception is
        // checked too. A null source is named "nil" in it.
        try {
            targets[0]->Assign(r.source);
            ADD_FAILURE() << r.message;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
    // The collection holds one item, so index 1 is already past the end for reading, and 3 is too
    // far for an insertion.
    EXPECT_THROW(targets.Items(1), EListError);
    EXPECT_THROW(targets.Insert(3), EListError);
}

TEST(ToolTipManagerTest, WritingToolTipsCopiesTheItemsAndRegistersThemWhenBuilt)
{
    Bench b;
    b.add(b.other, "old");
    b.manager->RebuildToolTips();
    TToolTipItems source(nullptr);
    source.Add()->SetControl(b.plain);
    source[0]->SetDescription("copied");
    // Inserted at the front, so the source order is inner, then plain.
    source.Insert(0)->SetControl(b.inner);

    // The old items are replaced, not added to: the item for other goes together with its
    // registration.
    b.manager->SetToolTips(&source);
    ASSERT_EQ(b.manager->ToolTips()->Count(), 2);
    // The manager has made items of its own, and the source collection still owns the ones given
    // to it.
    EXPECT_NE(b.manager->ToolTips()->Items(1), source[1]);
    EXPECT_EQ(b.manager->ToolTips()->Items(0)->Control(), b.inner);
    EXPECT_EQ(b.manager->ToolTips()->Items(1)->Description(), "copied");
    ASSERT_EQ(b.tip()->tools().size(), 2u);
    EXPECT_EQ(b.tip()->tools()[0].id, b.inner);
    EXPECT_EQ(b.tip()->tools()[1].id, b.plain);
}

TEST(ToolTipManagerTest, GetByHandlePrefersAnExactMatchThenTheLastContainingControl)
{
    // The nesting is top, panel, inner, innermost; beside is a second child of top.
    QWidget top;
    auto* panel = new QWidget(&top);
    auto* inner = new QWidget(panel);
    auto* innermost = new QWidget(inner);
    auto* beside = new QWidget(&top);
    // Among containers the position in the list decides, not the distance. For innermost and
    // {panel, top, beside}, both panel and top contain it, and the later one, top at index 1, is
    // found.
    const struct {
        const char* what;
        std::vector<QWidget*> controls; // nullptr: an item without a control
        QWidget* handle;
        int found;
    } cases[] = {
        {"exact match stored first", {inner, panel}, inner, 0},
        {"exact match stored last", {panel, inner}, inner, 1},
        {"the later of two exact matches", {inner, panel, inner}, inner, 2},
        {"the last containing control", {panel, &top, beside}, innermost, 1},
        {"a nearer container stored earlier loses", {inner, panel}, innermost, 1},
        {"items without a control are skipped", {panel, nullptr}, innermost, 0},
        {"no item answers", {beside, inner}, panel, -1},
        {"no handle", {panel, nullptr}, nullptr, -1},
    };
    for (const auto& c : cases) {
        TToolTipItems items(nullptr);
        for (QWidget* control : c.controls)
            items.Add()->SetControl(control);
        const TToolTipItem* found = items.GetByHandle(c.handle);
        // Compares indexes, with -1 for no item, so a failure shows which item was picked.
        EXPECT_EQ(found ? items.IndexOf(found) : -1, c.found) << c.what;
    }
}

// ---- Things going away under a tip ----

TEST(ToolTipManagerTest, AControlDestroyedUnderItsTipIsDroppedFromEveryItemAndTheTipGoes)
{
    Bench b;
    // Two items share plain, and the later one gives the tip. The first is moved to another
    // control before plain is destroyed.
    TToolTipItem* moved = b.add(b.plain, "first");
    TToolTipItem* last = b.add(b.plain, "second");
    b.add(b.combo, "combo");
    b.manager->RebuildToolTips();
    // The first item leaves the control: the second must still learn of its destruction.
    moved->SetControl(b.other);

    // Takes a void pointer because the widget may already be destroyed: the address is compared
    // and not followed.
    const auto hasRecord = [&](const void* widget) {
        for (const auto& t : b.tip()->tools())
            if (t.id == widget)
                return true;
        return false;
    };

    Bench::hover(b.plain);
    ASSERT_TRUE(b.waitForTip());
    EXPECT_EQ(b.tip()->tipText(), "second");
    // Clears the bench's member first, so that it does not point to a deleted button.
    QPushButton* const plain = std::exchange(b.plain, nullptr);
    delete plain; // its pointer is only compared from here on

    // Holds right after the delete, without any event processing: the tip is taken down during the
    // destruction.
    EXPECT_FALSE(b.tip()->tipVisible());
    EXPECT_EQ(last->Control(), nullptr);
    EXPECT_EQ(moved->Control(), b.other);
    EXPECT_EQ(b.manager->VisibleToolTip(), nullptr);
    EXPECT_EQ(b.events.last(), "hide second (visible: none)");
    EXPECT_FALSE(hasRecord(plain));
    EXPECT_TRUE(hasRecord(b.other));

    // A control destroyed without a tip up (one with a registered child) goes just as quietly.
    QLineEdit* const lineEdit = b.combo->lineEdit();
    QComboBox* const combo = std::exchange(b.combo, nullptr);
    EXPECT_TRUE(hasRecord(lineEdit));
    delete combo;
    // Item 2 is the combo's. It stays in the collection and merely loses its control.
    EXPECT_EQ(b.manager->ToolTips()->Items(2)->Control(), nullptr);
    EXPECT_FALSE(hasRecord(combo));
    EXPECT_FALSE(hasRecord(lineEdit));

    // A tip for the moved item shows that the manager still works after both deletions.
    Bench::hover(b.other);
    ASSERT_TRUE(b.waitForTip());
    EXPECT_EQ(b.tip()->tipText(), "first");
}

TEST(ToolTipManagerTest, HandlersThatPullTheGroundAwayLeaveNothingDangling)
{
    // Each row installs a handler that destroys or changes something the manager is using at that
    // very moment. No row may leave a visible item or a visible tip behind.
    const struct {
        const char* what;
        std::function<void(Bench&)> arm;
        bool tipWindowSurvives;
        const char* message = nullptr; // shown in the error box
    } cases[] = {
        {"OnBeforeShow throws",
         [](Bench& b) {
             // The exception must not travel on through the event loop. It ends up as a message in
             // the error box, and the tip is not shown.
             b.manager->OnBeforeShow = [](TToolTipManager*, TToolTipItem*) { throw std::runtime_error("No tip today."); };
         },
         true, "No tip today."},
        {"OnShow disables the manager",
         [](Bench& b) { b.manager->OnShow = [](TToolTipManager* m, TToolTipItem*) { m->SetEnabled(false); }; }, false},
        {"OnShow rebuilds the tip window",
         [](Bench& b) { b.manager->OnShow = [](TToolTipManager* m, TToolTipItem*) { m->SetBalloonTip(false); }; }, true},
        {"OnShow deletes the manager",
         [](Bench& b) { b.manager->OnShow = [](TToolTipManager* m, TToolTipItem*) { delete m; }; }, false},
        {"OnBeforeShow deletes every item",
         [](Bench& b) { b.manager->OnBeforeShow = [](TToolTipManager* m, TToolTipItem*) { m->ToolTips()->Clear(); }; },
         true},
        {"OnShow deletes the item", [](Bench& b) {
             b.manager->OnShow = [](TToolTipManager* m, TToolTipItem*) { m->ToolTips()->Delete(0); };
         }, true},
        {"OnShow gives the item another control", [](Bench& b) {
             // Copied into a local so that the handler holds the button's address and not a
             // reference to the bench.
             QWidget* other = b.other;
             b.manager->OnShow = [other](TToolTipManager*, TToolTipItem* item) { item->SetControl(other); };
         }, true},
        {"OnShow deletes the control", [](Bench& b) {
             // The member is cleared before the delete takes place, so the bench keeps no pointer
             // to the dead button.
             b.manager->OnShow = [&b](TToolTipManager*, TToolTipItem*) { delete std::exchange(b.plain, nullptr); };
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDialogs& dialogs = applicationErrorBox();
        // The error box is shared between the cases, so each one starts with an empty list.
        dialogs.messages.clear();
        Bench b;
        b.add(b.plain, "Plain");
        b.manager->RebuildToolTips();
        // Remembers the window that exists before the handler runs, to tell a rebuilt window from
        // the original.
        const QPointer<ToolTipWindow> first = b.tip();
        c.arm(b);
        Bench::hover(b.plain);
        // A fixed wait, because in several rows no tip stays up that could be waited for.
        Bench::waitPastShowPause();

        // Null in the row whose handler deletes the manager; nothing but the messages and the old
        // window can be checked then.
        if (b.manager) {
            EXPECT_EQ(b.manager->VisibleToolTip(), nullptr);
            EXPECT_EQ(b.tip() != nullptr, c.tipWindowSurvives);
            if (b.tip()) {
                EXPECT_FALSE(b.tip()->tipVisible());
            }
        }
        EXPECT_EQ(dialogs.messages, c.message ? QStringList({c.message}) : QStringList());
        // The window that sent the notice goes once its own code has returned.
        if (!c.tipWindowSurvives || (b.manager && b.tip() != first)) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
        }
    }
}

TEST(ToolTipManagerTest, AnItemOrManagerDestroyedUnderItsTipTakesTheTipWithIt)
{
    Bench b;
    ASSERT_TRUE(b.plainAndOtherWithPlainsTipUp());

    // Item 0 belongs to plain, whose tip is up. Deleting it hides the tip at once and leaves only
    // the record for other.
    b.manager->ToolTips()->Delete(0);
    EXPECT_FALSE(b.tip()->tipVisible());
    EXPECT_EQ(b.manager->VisibleToolTip(), nullptr);
    EXPECT_EQ(b.tip()->tools().size(), 1u);

    Bench::hover(b.other);
    ASSERT_TRUE(b.waitForTip());
    const QPointer<ToolTipWindow> tip = b.tip();
    // The tip window must be gone when the delete returns, and the QPointer in the bench becomes
    // null.
    delete b.manager.data();
    EXPECT_TRUE(tip.isNull());
    Bench::hover(b.plain);
    Bench::waitPastShowPause(); // the controls are no longer watched by anything
}

} // namespace
