#pragma once
// What is drawn over the view, owned by the display (app/display.cpp): the
// embedded pictures, the about and frame-rate switches, and the frame-rate
// report's counters with the redraw chain it measures.
#include <cstdint>
#include <memory>

#include "tiles/tile.h"

// The embedded pictures of the loading screen ("Loading.tga") and of the
// about overlay ("About.tga": name, version, keys), both made by the first
// loading screen; their pixels stay, their textures exist only while shown.
// Null until the first display; ended with the ShellObjects.
extern std::unique_ptr<Tile> loadingTile;
extern std::unique_ptr<Tile> aboutTile;

// Display switches.
extern bool showFramerate;
extern bool showAbout;

// Frames drawn, and the count and clock (ms) at the last rate report.
extern uint32_t frameCount;
extern uint32_t lastFrameCount;
extern uint32_t lastTick;
// The last frame-rate text, "%3.1f FPS".
extern char fpsText[32];
// Whether the last frame asked for the next one (a fade or trail running, or
// the frame-rate display on), and whether the drawing stopped at some time
// since the last rate report (true at start).
extern bool drawingGoesOn;
extern bool drawingPausedSinceReport;
