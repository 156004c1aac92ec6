/*
 * Checks an INI file held in memory: parse takes the bytes, the read calls fall back to a default,
 * the write calls change single keys, and toBytes gives the whole file back. Reading is lenient
 * about letter case and spacing, while writing has to leave foreign lines, key positions and
 * unread bytes as they were.
 */
#include "rules/IniFile.h"

#include <gtest/gtest.h>

TEST(IniFileTest, ReadingRules)
{
    // "$1F" and "0x10" are hexadecimal, 31 and 16. The Volume behind the semicolon is a comment
    // and the one in [Other] belongs elsewhere, so Items/Volume stays -7.
    const IniFile ini = IniFile::parse("[Check]\r\nList2=1\r\nrepeat = 0\r\n[ITEMS]\nBox2=$1F\nBox1=0x10\nVolume=-7\n"
                                       "Bad=12abc\nEmpty=\n; Volume=99\n[Other]\nVolume=1\n");
    const struct {
        const char* section;
        const char* key;
        int fallback;
        int value;
    } cases[] = {
        {"Check", "List2", 0, 1},   {"check", "REPEAT", 5, 0}, {"Items", "Box2", -1, 31}, {"items", "box1", -1, 16},
        {"Items", "Volume", 50, -7}, {"Items", "Bad", 50, 50},  {"Items", "Empty", 50, 50}, {"Items", "Missing", 50, 50},
        {"Nowhere", "Volume", 50, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readInteger(c.section, c.key, c.fallback), c.value) << c.section << "/" << c.key;
    EXPECT_TRUE(ini.readBool("Check", "List2", false));
    EXPECT_FALSE(ini.readBool("Check", "Repeat", true));
    EXPECT_TRUE(ini.readBool("Items", "Box2", false)); // any integer but 0 is true
    EXPECT_TRUE(ini.readBool("Items", "Bad", true));   // unparsable: the default

    for (const char* bad : {"", "-", "$", "0x", "--1", "1.5", "99999999999", "$-1"})
        EXPECT_FALSE(parseIniInteger(bad).has_value()) << bad;
}

TEST(IniFileTest, WritingFromScratchAndUpdatingKeyByKey)
{
    // Sections and keys come out in the order they were first written.
    IniFile fresh = IniFile::parse({});
    fresh.writeBool("Check", "List2", true);
    fresh.writeBool("Check", "Repeat", false);
    fresh.writeInteger("Items", "Box2", 2);
    fresh.writeInteger("Items", "Box1", -1);
    fresh.writeInteger("Items", "Volume", 50);
    EXPECT_EQ(fresh.toBytes(), QByteArray("[Check]\r\nList2=1\r\nRepeat=0\r\n[Items]\r\nBox2=2\r\nBox1=-1\r\nVolume=50\r\n"));

    // An existing file keeps everything the player does not write, and its keys where they stand.
    IniFile kept = IniFile::parse("; mine\n[items]\nVOLUME=10\nOwn=yes\n\n[Check]\nRepeat=1\n[Extra]\nA=b\n");
    // VOLUME is found despite its case and replaced in place, taking the caller's spelling. Box2
    // is new and goes after the section's last key, before the blank line that parts it from
    // [Check].
    kept.writeInteger("Items", "Volume", 70);
    kept.writeInteger("Items", "Box2", 3);
    kept.writeBool("Check", "List2", false);
    EXPECT_EQ(kept.toBytes(), QByteArray("; mine\r\n[items]\r\nVolume=70\r\nOwn=yes\r\nBox2=3\r\n\r\n[Check]\r\nRepeat=1\r\n"
                                         "List2=0\r\n[Extra]\r\nA=b\r\n"));
}

// What the player does not understand it writes back as it found it: a line in another encoding and
// whatever follows an end-of-text byte, which reading stops at.
TEST(IniFileTest, KeepsBytesItDoesNotRead)
{
    const QByteArray latin1 = "[Notes]\r\nPlace=caf\xE9\r\n";
    const QByteArray tail = "\x1A[Hidden]\r\nKey=\xFF\xFE\n";
    IniFile ini = IniFile::parse(latin1 + "[Items]\r\nVolume=10\r\n" + tail);
    EXPECT_EQ(ini.value("Notes", "Place"), QStringLiteral("caf\u00E9"));
    EXPECT_FALSE(ini.value("Hidden", "Key"));
    ini.writeInteger("Items", "Volume", 70);
    // The new section must land before the 0x1A byte, since reading stops there and would not find
    // it afterwards. The tail keeps even its bare LF.
    ini.writeInteger("Check", "Repeat", 1);
    EXPECT_EQ(ini.toBytes(), latin1 + "[Items]\r\nVolume=70\r\n[Check]\r\nRepeat=1\r\n" + tail);
}
