#pragma once
// Colour depth of the screen the program shows its window on.

// Bits per pixel of the default screen of the X display named by $DISPLAY,
// or 0 if unknown (no display can be opened).
int screenColorDepth();
