#pragma once

#include <QString>

class QApplication;

inline constexpr char kSlateClassico[] = ":/style/SlateClassico.qss";

// Applies the visual style "Slate Classico" (style sheet and palette) to the whole application. Must
// run before any window exists. When the style cannot be loaded, the error box says so and the default
// look stays; returns whether the style was applied.
bool applyVisualStyle(QApplication& app, const QString& styleSheetPath = kSlateClassico);
