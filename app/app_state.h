#pragma once
// The application's process-wide state: the option values filled from the
// command line, the camera, the display switches, the frame-rate counters and
// the mouse state. Every callback of the shell reads and writes these by name;
// they are defined once, in app_state.cpp, with static storage.
#include <cstdint>
#include <memory>

#include "cmdline/arg_parser.h"
#include "load/panorama_load.h"
#include "tiles/tile.h"
#include "viewer/zylinder_viewer.h"

// Option values (see optionTable).
extern int fullscreen;         // 0 or 1: the window covers the screen
extern int borderType;         // tile border mode: 0 none, 1 copied texels, 2 OpenGL border
extern int textureFilter;      // 0 or 1: GL_NEAREST or GL_LINEAR for the panorama
extern int requestedTileSize;  // tile edge in texels before rounding to a power of two
// File name, or "#" and an embedded picture's name, of the panorama.
extern char panoramaName[128];

// The camera through which commands and display reach the panorama; points
// to the single ZylinderViewer, which lives from before main to process exit.
extern ZylinderViewer* viewer;

// Window size restored when fullscreen mode is left; only the fullscreen
// command reads and writes them (512 x 384 at start).
extern int savedWindowWidth;
extern int savedWindowHeight;

// The idle load machine: 0 before the first idle call, 1 until the panorama
// is loaded, 2 from then on.
extern int loadState;

// The panorama being loaded, while one is: the idle callback advances it,
// the display shows its progress. Destroyed at exit before the viewer, which
// stops its worker thread.
extern std::unique_ptr<PanoramaLoad> panoramaLoad;

// The embedded title picture: made by the loading screen, reused as the
// about overlay. Null until the first display.
extern std::unique_ptr<Tile> aboutTile;

// Display switches, 0 or 1.
extern int showFramerate;
extern int showAbout;
extern int motionBlur;

// Frames drawn, and the count and clock (ms) at the last rate report.
extern uint32_t frameCount;
extern uint32_t lastFrameCount;
extern uint32_t lastTick;
// The last frame-rate text, "%3.1f FPS".
extern char fpsText[32];

// Mouse buttons held (0 or 1) and the last pointer position seen.
extern int leftButton;
extern int middleButton;
extern int rightButton;
extern int lastMouseX;
extern int lastMouseY;

// Debug category string handed to the message output; nothing fills it, so
// no trace message is shown.
extern char debugFlags[128];

// The command-line options: "-full", "-border", "-filter", "-tile" and the
// positional panorama name, which is the last record (startup patches its
// default when the default panorama is embedded).
extern ArgSpec optionTable[];
extern const int optionCount;
