#include "rules/TextLines.h"

#include <gtest/gtest.h>

TEST(TextLinesTest, LineEndsEndOfTextAndEncodings)
{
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

    EXPECT_EQ(text_lines::decode("/m/caf\xC3\xA9.mp3"), QString::fromUtf8("/m/café.mp3"));
    EXPECT_EQ(text_lines::decode("/m/caf\xE9.mp3"), QString::fromUtf8("/m/café.mp3")); // Latin-1
    EXPECT_EQ(text_lines::join({"/m/a.mp3", QString::fromUtf8("/m/é.flac")}), QByteArray("/m/a.mp3\r\n/m/\xC3\xA9.flac\r\n"));
    EXPECT_EQ(text_lines::join({}), QByteArray());
}
