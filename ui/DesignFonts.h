#pragma once

#include <QFont>

// The design names faces of another desktop (Tahoma, Segoe UI, Calibri, MS Sans Serif, Montserrat).
// This maps each to an installed face of about the same widths, so the designed boxes hold their
// texts. Call before any window is made; calling it again does nothing.
void loadDesignFonts();

// A face the design names, at a height in pixels.
QFont pixelFont(const QString& family, int pixels, bool bold);
