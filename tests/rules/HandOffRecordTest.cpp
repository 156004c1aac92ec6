/*
 * Checks the byte record that hands a text over: two little-endian 32-bit numbers, the second
 * being the data's size in bytes, then the text in 16-bit units with a closing zero unit. One test
 * looks at the bytes encode makes, the other feeds parse both encode's output and records built by
 * hand with header().
 */
#include "rules/HandOffRecord.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray header(std::uint32_t dwData, std::uint32_t cbData)
{
    QByteArray h(8, '\0');
    qToLittleEndian(dwData, h.data());
    qToLittleEndian(cbData, h.data() + 4);
    return h;
}

TEST(HandOffRecordTest, EncodesTheTextWithItsZeroUnit)
{
    const QByteArray record = handoff::encode("C:\\a.mp3");
    // Eight characters and the zero unit are nine units, 18 bytes, after the 8-byte header.
    EXPECT_EQ(record.size(), 8 + 18);
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(record.constData()), 0u);
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(record.constData() + 4), 18u);
    EXPECT_EQ(record.mid(8, 4), QByteArray("C\0:\0", 4));
    EXPECT_EQ(record.right(2), QByteArray(2, '\0'));
}

TEST(HandOffRecordTest, ParsesRoundTripsAndRefusesWhatItCannotTrust)
{
    const QString unicode = QString::fromUtf8("/home/ü/Müsik/日本 😀.flac");
    const handoff::Parsed roundTrip = handoff::parse(handoff::encode(unicode));
    EXPECT_EQ(roundTrip.status, handoff::Parsed::Complete);
    EXPECT_EQ(roundTrip.text, unicode);

    // Without a zero unit the size ends the text: "ab\0c" is the units 0x6261 and 0x6300, and
    // "XYZW" stays out. The oversized and huge records carry no data, yet are Malformed, not
    // Incomplete: the size alone decides, with no wait for more bytes. Both sizes are even, so
    // oddness is not the cause.
    const struct {
        const char* what;
        QByteArray bytes;
        handoff::Parsed::Status status;
        const char* text;
    } cases[] = {
        {"short header", QByteArray(5, '\0'), handoff::Parsed::Incomplete, ""},
        {"data still coming", header(0, 6) + QByteArray("a\0", 2), handoff::Parsed::Incomplete, ""},
        {"stops at the first zero unit", header(0, 8) + QByteArray("a\0\0\0b\0\0\0", 8), handoff::Parsed::Complete, "a"},
        {"no zero unit: never past the bytes", header(0, 4) + QByteArray("ab\0c", 4) + "XYZW",
         handoff::Parsed::Complete, "\xe6\x89\xa1\xe6\x8c\x80"},
        {"empty text", header(0, 2) + QByteArray(2, '\0'), handoff::Parsed::Complete, ""},
        {"dwData is ignored", header(7, 4) + QByteArray("x\0\0\0", 4), handoff::Parsed::Complete, "x"},
        {"odd size", header(0, 3) + QByteArray(3, 'a'), handoff::Parsed::Malformed, ""},
        {"oversized", header(0, 64 * 1024 + 2), handoff::Parsed::Malformed, ""},
        {"huge", header(0, 0xFFFFFFFE), handoff::Parsed::Malformed, ""},
    };
    for (const auto& c : cases) {
        const handoff::Parsed parsed = handoff::parse(c.bytes);
        EXPECT_EQ(parsed.status, c.status) << c.what;
        if (c.status == handoff::Parsed::Complete) {
            EXPECT_EQ(parsed.text, QString::fromUtf8(c.text)) << c.what;
        }
    }
}

} // namespace
