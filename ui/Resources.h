#pragma once

// Registers the style sheet and the pictures. They live in a static library, whose resource
// registration the linker would otherwise drop; calling it again does nothing.
void loadResources();
