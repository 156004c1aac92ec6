#pragma once

#include "audio/Types.h"
#include "rules/IniFile.h"

#include <QLocale>
#include <QString>
#include <array>
#include <optional>

// "Settings.ini": the equalizer's ten bands and the positions of their sliders.
namespace equalizer {

inline constexpr int kBands = 10;
inline constexpr std::array<float, kBands> DefaultCenterFrequencies {80,   170,  310,   600,   1000,
                                                                     3000, 7000, 12000, 14000, 16000};
inline constexpr float kDefaultBandwidth = 18.0f; // semitones

struct StoredBand {
    audio::ParamEq params;
    // The slider's position; from the stored gain when only that was stored; none when neither was.
    std::optional<int> position;
};

std::array<StoredBand, kBands> readBands(const IniFile& ini, const QLocale& locale);
// Band by band, in the order Freq, Gain, Bandwidth, Position.
void writeBands(IniFile& ini, const std::array<audio::ParamEq, kBands>& bands,
                const std::array<int, kBands>& positions, const QLocale& locale);

// The shortest general form with at most 15 significant digits, with the locale's decimal separator,
// ASCII digits and signs, and no group separators (so 1000 Hz reads back as 1000 under every locale).
QString formatFloat(double value, const QLocale& locale);
// With the locale's separator, else the C one (a file written under another locale); nothing for
// words, grouped digits, infinities and values no float can hold.
std::optional<float> parseFloat(const QString& text, const QLocale& locale);

} // namespace equalizer
