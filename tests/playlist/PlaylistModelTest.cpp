// The playlist's and the play order's rules, without a window.
#include "playlist/PlayOrder.h"
#include "playlist/Playlist.h"
#include "rules/ConvertError.h"
#include "rules/ListError.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Column = Playlist::Column;

TEST(PlaylistModel, FindIsWholePathLetterCaseIgnoredFirstMatch)
{
    Playlist playlist;
    playlist.restore({"/Music/A.mp3", "/music/b.flac", "/MUSIC/b.FLAC"}, {});
    playlist.append(QString::fromUtf8("Straße.mp3"));
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"/Music/A.mp3", 0}, {"/music/a.MP3", 0}, {"/music/B.flac", 1}, {"/Music/A", -1},
        {"A.mp3", -1},       {"", -1},            {"STRASSE.mp3", -1},  {"straße.MP3", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playlist.find(QString::fromUtf8(c.text)), c.expected) << c.text;
    playlist.removePath(0);
    EXPECT_EQ(playlist.find("/music/b.flac"), 0);
    EXPECT_EQ(playlist.find("/Music/A.mp3"), -1);
}

TEST(PlaylistModel, MissingEntriesFailWithTheListErrorAndRemovalsAreSafe)
{
    Playlist playlist;
    playlist.restore({"/m/x.mp3", "/m/y.mp3"}, {"0", "1"});
    for (int index : {-1, 2, 100}) {
        for (Column column : {Column::Paths, Column::Order, Column::Titles}) {
            try {
                (void)playlist.entry(column, index);
                ADD_FAILURE() << "no error for " << index;
            } catch (const EListError& e) {
                EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
            }
        }
    }
    playlist.removePath(5);
    playlist.removePath(-1);
    playlist.removeOrder(2);
    EXPECT_EQ(playlist.count(), 2);
    EXPECT_EQ(playlist.orderCount(), 2);
}

// A removed row's selection goes; one below it moves up with its entry; one above it stays.
TEST(PlaylistModel, SelectionFollowsItsEntryThroughRemovals)
{
    const struct {
        int selected;
        int removed;
        int after;
    } cases[] = {{2, 0, 1}, {1, 1, -1}, {0, 2, 0}, {-1, 0, -1}};
    for (const auto& c : cases) {
        Playlist playlist;
        playlist.restore({"/a.mp3", "/b.mp3", "/c.mp3"}, {"0", "1", "2"});
        for (Column column : {Column::Paths, Column::Order, Column::Titles})
            playlist.select(column, c.selected);
        playlist.removePath(c.removed);
        playlist.removeOrder(c.removed);
        for (Column column : {Column::Paths, Column::Order, Column::Titles})
            EXPECT_EQ(playlist.selected(column), c.after) << c.selected << " minus " << c.removed;
    }
    Playlist playlist;
    playlist.restore({"/a.mp3"}, {});
    for (int index : {1, -5})
        playlist.select(Column::Paths, index);
    EXPECT_EQ(playlist.selected(Column::Paths), -1); // a position that does not exist selects nothing
}

// The saved order may hold anything: each line is kept as written, and only an entry that is read as
// a position fails, with the conversion error's text.
TEST(PlaylistModel, OrderEntriesAreKeptAsWrittenAndReadAsPositions)
{
    Playlist playlist;
    playlist.restoreOrder({"3", "007", "zz", "", "-1"});
    EXPECT_EQ(playlist.orderTexts(), QStringList({"3", "007", "zz", "", "-1"}));
    EXPECT_EQ(playlist.orderPosition(0), 3);
    EXPECT_EQ(playlist.orderPosition(1), 7);
    EXPECT_EQ(playlist.orderPosition(4), -1);
    for (const auto& [index, text] : {std::pair {2, "'zz' is not a valid integer value"},
                                      std::pair {3, "'' is not a valid integer value"}}) {
        try {
            (void)playlist.orderPosition(index);
            ADD_FAILURE() << "no error for entry " << index;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    EXPECT_EQ(playlist.findExact(Column::Order, "007"), 1);
}

// Selection sync from a path to its play-order entry: the entry naming it, found from the top; the
// last entry when none does; the files counter rewritten when entries were passed over.
TEST(PlaylistModel, ThePathSelectsTheOrderEntryThatNamesIt)
{
    const struct {
        const char* what;
        QStringList order;
        int path;
        int selectedOrder;
        Playlist::Counters counters;
    } cases[] = {
        {"named first", {"1", "0", "2"}, 1, 0, {std::nullopt, std::pair {2, 3}, std::pair {1, 3}}},
        {"named later", {"1", "0", "2"}, 2, 2, {3, std::pair {3, 3}, std::pair {3, 3}}},
        {"named twice: the first", {"2", "0", "0"}, 0, 1, {3, std::pair {1, 3}, std::pair {2, 3}}},
        {"named by none", {"1", "1", "1"}, 0, 2, {3, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        Playlist playlist;
        playlist.restore({"/a.mp3", "/b.mp3", "/c.mp3"}, c.order);
        playlist.select(Column::Paths, c.path);
        playlist.selectOrderOfPath(c.path);
        EXPECT_EQ(playlist.selected(Column::Order), c.selectedOrder) << c.what;
        EXPECT_EQ(playlist.counters(), c.counters) << c.what;
    }
    Playlist broken;
    broken.restore({"/a.mp3", "/b.mp3"}, {"1", "x", "0"});
    EXPECT_THROW(broken.selectOrderOfPath(0), EConvertError); // the walk ends at the entry that is no number
    // ... with the entry it reached selected and the files counter written, as every entry passed
    // over leaves them.
    EXPECT_EQ(broken.selected(Column::Order), 0);
    EXPECT_EQ(broken.counters().files, 2);
    EXPECT_NO_THROW(broken.selectOrderOfPath(1));
    // An entry that is no number at the top: nothing was reached, nothing selected or written.
    Playlist brokenAtTop;
    brokenAtTop.restore({"/a.mp3", "/b.mp3"}, {"x", "1", "0"});
    brokenAtTop.select(Column::Order, 2);
    EXPECT_THROW(brokenAtTop.selectOrderOfPath(0), EConvertError);
    EXPECT_EQ(brokenAtTop.selected(Column::Order), 2);
    EXPECT_EQ(brokenAtTop.counters().files, std::nullopt);
}

TEST(PlaylistModel, CountersShowTheFiguresTheyWereLastGiven)
{
    Playlist playlist;
    QSignalSpy changes(&playlist, &Playlist::countersChanged);
    playlist.restore({"/a.mp3", "/b.mp3", "/c.mp3", "/d.mp3"}, {});
    playlist.select(Column::Paths, 2);
    playlist.refreshCounters();
    EXPECT_EQ(playlist.counters(), (Playlist::Counters {4, std::pair {3, 4}, std::pair {3, 4}}));
    playlist.removePath(0); // the figures stay until the next moment that shows them
    EXPECT_EQ(playlist.counters().files, 4);
    playlist.showOrderPosition(0);
    EXPECT_EQ(playlist.counters().order, (std::pair {1, 3}));
    playlist.clearCounters();
    EXPECT_EQ(playlist.counters(), Playlist::Counters {});
    EXPECT_GE(changes.count(), 5);
}

// Each column's model keeps Qt's contract through every change (the tester aborts on a breach: a
// row count that changes outside its announcement, data past the end).
TEST(PlaylistModel, EveryColumnIsASoundItemModelThroughItsChanges)
{
    Playlist playlist;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (Column column : {Column::Paths, Column::Order, Column::Titles})
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            playlist.model(column), QAbstractItemModelTester::FailureReportingMode::Fatal));
    playlist.restore({"/a.mp3", "/b.mp3", "/c.mp3"}, {"2", "0", "1"});
    playlist.append("/d.mp3");
    playlist.appendOrder(3);
    playlist.removePath(3); // the last row
    playlist.removeOrder(3);
    playlist.removePath(0);
    playlist.removeOrder(0);
    playlist.setOrder({1, 0});
    playlist.replace({"/x.mp3"});
    playlist.clear();
    for (Column column : {Column::Paths, Column::Order, Column::Titles})
        EXPECT_EQ(playlist.model(column)->rowCount(), 0);
}

TEST(PlayOrder, NextAndTheEndOfATrack)
{
    using play_order::AfterTrackEnd;
    const struct {
        int current;
        int count;
        bool loop;
        std::optional<int> next;
        AfterTrackEnd afterEnd;
    } cases[] = {
        {0, 3, false, 1, AfterTrackEnd::Next},
        {1, 3, true, 2, AfterTrackEnd::Next},
        {2, 3, false, std::nullopt, AfterTrackEnd::EndOfPlaylist},
        {2, 3, true, 0, AfterTrackEnd::FirstAgain},
        {0, 1, false, std::nullopt, AfterTrackEnd::EndOfPlaylist},
        {0, 1, true, 0, AfterTrackEnd::FirstAgain},
        {5, 3, false, std::nullopt, AfterTrackEnd::EndOfPlaylist}, // past the end (entries deleted)
        {-1, 3, false, 0, AfterTrackEnd::Next},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(play_order::next(c.current, c.count, c.loop), c.next) << c.current << "/" << c.count << " " << c.loop;
        EXPECT_EQ(play_order::afterTrackEnd(c.current, c.count, c.loop), c.afterEnd)
            << c.current << "/" << c.count << " " << c.loop;
    }
}

TEST(PlayOrder, BuiltInListOrderOrAsAFreshPermutation)
{
    EXPECT_EQ(play_order::build(4, false, 1), (std::vector<int> {0, 1, 2, 3}));
    EXPECT_TRUE(play_order::build(0, true, 1).empty());
    std::vector<int> seen;
    bool anyMoved = false;
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        std::vector<int> shuffled = play_order::build(50, true, seed);
        anyMoved = anyMoved || shuffled != play_order::build(50, false, 0);
        std::sort(shuffled.begin(), shuffled.end());
        EXPECT_EQ(shuffled, play_order::build(50, false, 0)) << "every track once, seed " << seed;
    }
    EXPECT_TRUE(anyMoved);
}

} // namespace
