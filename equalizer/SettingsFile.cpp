/*
 * Turns equalizer bands into text in an IniFile and back. writeBands stores three numbers per band
 * through formatFloat and the slider position as an integer; readBands looks up the same keys,
 * parses the numbers with parseFloat and puts defaults where one is absent or unreadable. The key
 * words are spelled out in both, so they must be changed together.
 */
#include "SettingsFile.h"

#include <cmath>
#include <limits>

namespace equalizer {

namespace {

const QString kBandSection = QStringLiteral("Equalizer");
const QString kSliderSection = QStringLiteral("TrackBars");

// Bands count from 0: key("Freq", 3) is "Freq3".
QString key(const char* word, int band) { return QString::fromLatin1(word) + QString::number(band); }

} // namespace

// Only the separator is the locale's: digits and signs stay ASCII, so the file reads back under any
// locale and never holds a Unicode minus or another script's digits.
QString formatFloat(double value, const QLocale& locale)
{
    QString text = QString::number(value, 'g', 15);
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

std::optional<float> parseFloat(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator); // never written, so never a number's part
    bool ok = false;
    // Under a comma locale "0,5" becomes "0.5", while "0.5" passes unchanged, so both read as a
    // half.
    double value = c.toDouble(QString(trimmed).replace(locale.decimalPoint(), QStringLiteral(".")), &ok);
    if (!ok)
        value = c.toDouble(trimmed, &ok);
    // Checked before the cast, since converting a double beyond float's range is undefined; 1e39
    // is refused.
    if (!ok || !std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return float(value);
}

std::array<StoredBand, kBands> readBands(const IniFile& ini, const QLocale& locale)
{
    std::array<StoredBand, kBands> bands;
    for (int i = 0; i < kBands; ++i) {
        const auto stored = [&](const char* word) -> std::optional<float> {
            const auto text = ini.value(kBandSection, key(word, i));
            return text ? parseFloat(*text, locale) : std::nullopt;
        };
        // Kept optional because a stored 0 puts the slider at 0, while an absent gain leaves the
        // position empty.
        const std::optional<float> gain = stored("Gain");
        bands[i].params = {stored("Freq").value_or(DefaultCenterFrequencies[i]),
                           stored("Bandwidth").value_or(kDefaultBandwidth), gain.value_or(0.0f)};
        // A stored position wins. Otherwise a gain of 3.4 rounds to 3 and gives -3; the 1e6 limit
        // keeps the result well within int.
        if (const auto text = ini.value(kSliderSection, key("Position", i)); text && parseIniInteger(*text))
            bands[i].position = *parseIniInteger(*text);
        else if (gain && std::abs(*gain) < 1e6f)
            bands[i].position = -int(std::lround(*gain));
    }
    return bands;
}

void writeBands(IniFile& ini, const std::array<audio::ParamEq, kBands>& bands,
                const std::array<int, kBands>& positions, const QLocale& locale)
{
    for (int i = 0; i < kBands; ++i) {
        ini.write(kBandSection, key("Freq", i), formatFloat(bands[i].center, locale));
        ini.write(kBandSection, key("Gain", i), formatFloat(bands[i].gain, locale));
        ini.write(kBandSection, key("Bandwidth", i), formatFloat(bands[i].bandwidth, locale));
        ini.writeInteger(kSliderSection, key("Position", i), positions[i]);
    }
}

} // namespace equalizer
