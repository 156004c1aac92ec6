// The bounds on what a tag may make the player hold and tell, and the record the tag reader hands
// over: tables, without a reader or a bus.
#include "tags/TrackTags.h"

#include <gtest/gtest.h>

namespace {

QString repeated(const QString& text, int times) { return text.repeated(times); }

TEST(TrackTagsRecord, TextsAreBoundedForTheBus)
{
    // U+1D11E lies beyond 16 bits, so a QString holds it as two units, and a cut or a damaged tag
    // can separate them.
    const QChar high = QChar::highSurrogate(0x1D11E), low = QChar::lowSurrogate(0x1D11E);
    const QString clef = QString(high) + low;
    // Each unwanted character becomes one space and inner runs are not collapsed: a space, U+0085
    // and a space give three spaces. In the last row kMaxTextLength - 1 letters and a pair are one
    // unit too long; cutting there would leave a lone high half, so the whole pair goes.
    const struct {
        const char* what;
        QString text;
        QString bounded;
    } table[] = {
        {"plain", "Title", "Title"},
        {"NUL and controls become spaces, ends trimmed", QString::fromUtf8("\0A\0B\tC\x7f\n", 8), "A B C"},
        {"C1 controls (Windows-1252 read as Latin-1), separators and bidi overrides become spaces",
         QString::fromUtf8("It\u0092s a \u0085 test\u2028\u202Eevil\u2069"), "It s a   test  evil"},
        {"a lone high half is dropped", "A" + QString(high) + "B", "AB"},
        {"a lone low half is dropped", "A" + QString(low), "A"},
        {"a pair is kept", "A" + clef, "A" + clef},
        {"cut to the bound", repeated("x", tags::kMaxTextLength + 10), repeated("x", tags::kMaxTextLength)},
        {"a pair at the bound is not split", repeated("x", tags::kMaxTextLength - 1) + clef, repeated("x", tags::kMaxTextLength - 1)},
    };
    for (const auto& row : table)
        EXPECT_EQ(tags::boundedText(row.text), row.bounded) << row.what;

    // Even places hold blanks and odd ones their number, so 50 of the 100 values survive the
    // dropping and the first is "1".
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << (i % 2 ? QString::number(i) : QString(" \t"));
    const QStringList bounded = tags::boundedList(many);
    ASSERT_EQ(bounded.size(), tags::kMaxListValues) << "empty values dropped, the rest cut";
    EXPECT_EQ(bounded.first(), "1");
}

TEST(TrackTagsRecord, NumbersAreTheFirstPositivePart)
{
    // The part before the slash counts, with spaces and leading zeros allowed. 2147483647 is the
    // largest int; one more gives 0 instead of wrapping round.
    const std::pair<QString, int> table[] = {{"3", 3},     {"3/12", 3}, {" 07 / 9", 7}, {"0", 0},           {"-2", 0},
                                             {"two", 0},   {"", 0},     {"/12", 0},     {"2147483647", 2147483647},
                                             {"2147483648", 0}};
    for (const auto& [text, number] : table)
        EXPECT_EQ(tags::positiveNumber(text), number) << text.toStdString();
}

TEST(TrackTagsRecord, ARecordRoundTripsAndAnythingElseIsRefused)
{
    // Each field has a value here, so one lost on the way out or back makes the records differ.
    tags::TrackTags full {"Title", {"One", "Two"}, "Album", {"Band"}, 3, 1, {"Jazz"}, "/covers/ab.png"};
    EXPECT_EQ(tags::fromRecord(tags::toRecord(full)), full);
    EXPECT_EQ(tags::fromRecord(tags::toRecord({})), tags::TrackTags());

    for (const char* junk : {"", "not json", "[1,2]", "{\"title\":"})
        EXPECT_FALSE(tags::fromRecord(junk)) << junk;
    // The JSON is well formed, but the text around the title takes it past kMaxRecordBytes, so its
    // size alone has it refused.
    EXPECT_FALSE(tags::fromRecord("{\"title\":\"" + QByteArray(tags::kMaxRecordBytes, 'x') + "\"}"));

    // A record from a reader that broke its bounds is bounded again.
    const auto odd = tags::fromRecord(R"({"title":"A\u0000B","artists":["",1,"X"],"trackNumber":-4,"discNumber":1e12})");
    // Wrong values do not cost the whole record: the empty and the numeric artist are dropped, and
    // -4 and 1e12 (beyond an int) become 0.
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->title, "A B");
    EXPECT_EQ(odd->artists, QStringList({"X"}));
    EXPECT_EQ(odd->trackNumber, 0);
    EXPECT_EQ(odd->discNumber, 0);
}

TEST(TrackTagsRecord, TheDesktopIsToldOnlyTheFieldsThatHaveAValue)
{
    EXPECT_TRUE(tags::xesamFields({}).isEmpty());
    // The empty album, the empty list after it and disc number 0 are left out, so five keys remain
    // of eight fields. A QVariantMap keeps its keys sorted, hence the alphabetical order expected.
    const QVariantMap fields = tags::xesamFields({"T", {"A"}, "", {}, 2, 0, {"G"}, "/c/a b.png"});
    EXPECT_EQ(fields.keys(), QStringList({"mpris:artUrl", "xesam:artist", "xesam:genre", "xesam:title", "xesam:trackNumber"}));
    EXPECT_EQ(fields.value("xesam:artist"), QStringList({"A"}));
    EXPECT_EQ(fields.value("xesam:trackNumber"), 2);
    EXPECT_EQ(fields.value("mpris:artUrl"), "file:///c/a%20b.png");
}

} // namespace
