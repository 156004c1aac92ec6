/*
 * Seconds go through roundHalfEven and then formatTime; a half goes to the even second, so 124.5
 * shows as 02:04 and 125.5 as 02:06.
 */
#include "playback/TimeFormat.h"

#include <gtest/gtest.h>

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
