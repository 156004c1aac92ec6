#include "DesignFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace {

// Debian's fonts-wine installs the metric-compatible Tahoma here, outside the folders the system's font
// configuration searches. Its MS Sans Serif is left out: it holds bitmaps of a few sizes only, which
// cannot follow a desktop scale (tiny glyphs spread over their box); Tahoma stands in for it, as it
// does in Wine.
const char* const kWineFontFolder = "/usr/share/wine/fonts/";
const char* const kWineFaces[] = {"tahoma.ttf", "tahomabd.ttf"};

// Each design face and the installed faces to use for it, best first.
const struct {
    const char* design;
    QStringList substitutes;
} kSubstitutes[] = {
    {"Segoe UI", {"Tahoma", "DejaVu Sans"}}, // what Wine itself uses for the Windows UI face
    {"Tahoma", {"DejaVu Sans"}},             // only when Wine's Tahoma is missing
    {"MS Sans Serif", {"Tahoma", "DejaVu Sans"}},
    {"Calibri", {"Carlito"}}, // metric-compatible
    {"Montserrat SemiBold", {"Open Sans"}},
};

} // namespace

void loadDesignFonts()
{
    static const bool loaded = [] {
        for (const char* face : kWineFaces)
            QFontDatabase::addApplicationFont(QString::fromLatin1(kWineFontFolder) + QString::fromLatin1(face));
        for (const auto& s : kSubstitutes)
            QFont::insertSubstitutions(QString::fromLatin1(s.design), s.substitutes);
        return true;
    }();
    (void)loaded;
}

QFont pixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
