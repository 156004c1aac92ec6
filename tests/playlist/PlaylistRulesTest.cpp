/*
 * Checks the text rules under a playlist: names and track extensions taken from paths, order
 * entries read as integers, shuffles, times as shown, and bytes split into lines, decoded and
 * joined again. The tests share no state; most run a table of inputs through free functions and
 * name the failing input.
 */
#include "playback/TimeFormat.h"
#include "rules/OrderEntry.h"
#include "rules/PathNames.h"
#include "rules/TextLines.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

TEST(PathNamesTest, TitlesAndTrackExtensions)
{
    // The extension is sought in the last path component only, in any letter case:
    // "/m/dir.mp3/song" is no track although its directory looks like one.
    const struct {
        const char* path;
        const char* title;
        bool track;
    } cases[] = {
        {"/Music/Song.mp3", "Song.mp3", true},   {"Song.mp3", "Song.mp3", true},
        {"/m/A.MP3", "A.MP3", true},             {"/m/B.Flac", "B.Flac", true},
        {"/m/song.mp3.bak", "song.mp3.bak", false}, {"/m/dir.mp3/song", "song", false},
        {"/m/noext", "noext", false},            {"/m/.flac", ".flac", true},
        {"/m/a.ogg", "a.ogg", false},            {"/", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths::fileName(c.path), QString(c.title)) << c.path;
        EXPECT_EQ(paths::isTrack(c.path), c.track) << c.path;
    }
    // Of 300 characters the first 255 are kept.
    const QString longName(300, 'x');
    EXPECT_EQ(paths::fileName("/m/" + longName), longName.left(255));
    EXPECT_EQ(paths::extension("/m/dir.v2/file"), "");
}

TEST(OrderEntryTest, StrictDecimalParsing)
{
    EXPECT_EQ(order::parse("0"), 0);
    EXPECT_EQ(order::parse("12345"), 12345);
    EXPECT_EQ(order::parse("-1"), -1);
    // Blanks, a lone sign and a hex prefix all fail, and so do plain digits that no 32-bit integer
    // can hold.
    for (const char* bad : {"", "-", " 1", "1 ", "1a", "x", "0x10", "99999999999"})
        EXPECT_THROW(order::parse(bad), EConvertError) << bad;
    try {
        order::parse("abc");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(OrderEntryTest, ShuffleIsAUniformPermutation)
{
    for (int n : {0, 1, 2, 7, 1000}) {
        // A set drops duplicates, so n members mean n distinct values; with 0 the least and n - 1
        // the greatest they are exactly 0 to n - 1. An empty order has no element to dereference,
        // hence the check for it first.
        const auto order = order::shuffled(n, 42);
        EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), size_t(n));
        EXPECT_TRUE(order.empty() || (*std::min_element(order.begin(), order.end()) == 0
                                      && *std::max_element(order.begin(), order.end()) == n - 1));
    }
    // Each of the 6 orders of 3 tracks about equally often (chi-square, 5 degrees of freedom, p ~ 0.001).
    std::map<std::vector<int>, int> seen;
    const int draws = 60000;
    for (int seed = 0; seed < draws; ++seed)
        ++seen[order::shuffled(3, std::uint64_t(seed) * 2654435761u)];
    // The sum below visits only orders that occurred, so a missing one would add nothing to it;
    // all six must be there first.
    ASSERT_EQ(seen.size(), 6u);
    // Each order is expected 10000 times; a count of 10100 adds 100 * 100 / 10000 = 1.
    double chi = 0;
    for (const auto& [order, count] : seen)
        chi += (count - draws / 6.0) * (count - draws / 6.0) / (draws / 6.0);
    EXPECT_LT(chi, 20.5);
}

TEST(TimeFormatTest, MinutesAndSecondsRoundedHalfToEven)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"},     {59.4, "00:59"},  {59.6, "01:00"},   {124.5, "02:04"},
                 {125.5, "02:06"}, {200, "03:20"},   {5999, "99:59"},   {6000, "100:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(playback::formatTime(playback::roundHalfEven(c.seconds)), QString(c.text)) << c.seconds;
}

TEST(TextLinesTest, LineEndsEndOfTextAndEncodings)
{
    // The literals around 0x1A are split because a hex escape would swallow a following "c" or "a"
    // as a further digit.
    const struct {
        QByteArray bytes;
        QList<QByteArray> lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},            // LF alone, and a last line without an end
        {"a\rb\r\n", {"ab"}},            // a lone CR is dropped
        {"a\r\n\r\nb\n", {"a", "", "b"}}, // a blank line is a line
        {"a\nb\x1A" "c\n", {"a", "b"}},  // 0x1A ends the text
        {"\x1A" "a\n", {}},
        {QByteArray("a\0b\n", 4), {QByteArray("a\0b", 3)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_lines::split(c.bytes), c.lines) << c.bytes.toHex().toStdString();

    // C3 A9 is valid UTF-8 for é; E9 followed by a dot is not, so that text is read one byte per
    // character.
    EXPECT_EQ(text_lines::decode("/m/caf\xC3\xA9.mp3"), QString::fromUtf8("/m/café.mp3"));
    EXPECT_EQ(text_lines::decode("/m/caf\xE9.mp3"), QString::fromUtf8("/m/café.mp3")); // Latin-1
    EXPECT_EQ(text_lines::join({"/m/a.mp3", QString::fromUtf8("/m/é.flac")}), QByteArray("/m/a.mp3\r\n/m/\xC3\xA9.flac\r\n"));
    EXPECT_EQ(text_lines::join({}), QByteArray());
}
