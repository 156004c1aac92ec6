/*
 * Checks that numbers are written with the locale's decimal separator but otherwise in plain
 * ASCII, and that reading takes such text back and refuses what is not a finite float.
 */
#include "equalizer/SettingsFile.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <optional>

TEST(SettingsFileTest, FloatsUseTheLocalesSeparatorAndReadBackUnderAnyLocale)
{
    const QLocale c = QLocale::c(), us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany),
                  sv(QLocale::Swedish, QLocale::Sweden), ar(QLocale::Arabic, QLocale::Egypt);
    EXPECT_EQ(equalizer::formatFloat(80, de), "80");
    EXPECT_EQ(equalizer::formatFloat(-3, c), "-3");
    EXPECT_EQ(equalizer::formatFloat(16000, us), "16000"); // never "16,000"
    EXPECT_EQ(equalizer::formatFloat(80.5, de), "80,5");
    EXPECT_EQ(equalizer::formatFloat(80.5, us), "80.5");
    // Widening 0.1f to double exposes its rounding error, shown here to 15 significant digits.
    EXPECT_EQ(equalizer::formatFloat(double(0.1f), c), "0.100000001490116");
    EXPECT_EQ(equalizer::formatFloat(-3.5, sv), "-3,5"); // an ASCII minus, not the locale's own sign
    EXPECT_EQ(equalizer::formatFloat(1000, ar), "1000"); // ASCII digits under every script

    // An empty value means refused. German text may use a comma or a point, but "1,000" is refused
    // under the US locale, not read as 1 or 1000; 1e39 exceeds float's range.
    const struct {
        const char* text;
        QLocale locale;
        std::optional<float> value;
    } reads[] = {
        {"80,5", de, 80.5f},  {"80.5", de, 80.5f}, {" 1000 ", us, 1000.0f}, {"-3", c, -3.0f}, {"1e3", c, 1000.0f},
        {"1,000", us, {}},    {"abc", c, {}},      {"", c, {}},             {"inf", c, {}},   {"nan", c, {}},
        {"1e39", c, {}},      {"-3,5", sv, -3.5f}, {"1000", ar, 1000.0f},
    };
    for (const auto& r : reads)
        EXPECT_EQ(equalizer::parseFloat(r.text, r.locale), r.value) << r.text;
}
