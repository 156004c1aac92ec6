#pragma once

// Registers the style sheet, the pictures and the faces standing in for the design's fonts. They live in a static library, whose resource
// registration the linker would otherwise drop; calling it again does nothing.
void loadResources();
