#pragma once
// The application's process-wide state: the option values filled from the
// command line and their table, the argument vectors, the camera, the display
// switches, the frame-rate counters, the mouse state and the kept frame.
// Every callback of the shell reads and writes these by name; they are
// defined once, in app_state.cpp, with static storage.
#include <GL/gl.h>

#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <vector>

#include "app/option_table.h"
#include "browse/browse_state.h"
#include "cmdline/arg_parser.h"
#include "load/panorama_load.h"
#include "tiles/tile.h"
#include "viewer/zylinder_viewer.h"

// The option values, and the option table built over them once.
extern OptionValues options;
extern std::vector<ArgSpec> optionTable;

// One argument vector built by splitCommandLine: the words and the entries
// that point into them. GLUT and the parser keep pointers into it, so every
// vector ever built stays alive until exit.
struct ArgumentStorage {
    std::vector<std::string> words;
    std::vector<char*> entries;
};
extern std::forward_list<ArgumentStorage> argumentStore;

// The panorama on screen, the file last asked for and the load waiting for
// the idle machine (app/panorama_switch.h).
extern BrowseState browsing;

// The camera through which commands and display reach the panorama: the one
// of the ShellObjects that main made (app/shell_objects.h); null before and
// after it.
extern ZylinderViewer* viewer;

// Window size restored when fullscreen mode is left; only the fullscreen
// command reads and writes them (512 x 384 at start).
extern int savedWindowWidth;
extern int savedWindowHeight;

// The idle load machine; a switch to another panorama starts it at
// BeforeFirstIdle again.
enum class LoadState {
    BeforeFirstIdle,  // the loading screen may not be on screen yet
    Loading,          // the next idle call loads the panorama
    Loaded,           // every idle call asks for a redisplay
};
extern LoadState loadState;

// The panorama being loaded, while one is: the idle callback advances it,
// the display shows its progress. Ended with the ShellObjects, first, which
// stops its worker thread.
extern std::unique_ptr<PanoramaLoad> panoramaLoad;

// The embedded pictures of the loading screen ("Loading.tga") and of the
// about overlay ("About.tga": name, version, keys), both made by the first
// loading screen; their pixels stay, their textures exist only while shown.
// Null until the first display; ended with the ShellObjects.
extern std::unique_ptr<Tile> loadingTile;
extern std::unique_ptr<Tile> aboutTile;

// Display switches.
extern bool showFramerate;
extern bool showAbout;
extern bool motionBlur;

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

// Mouse buttons held and the last pointer position seen. The right button
// belongs to the popup menu and never reaches the mouse callback.
extern bool leftButton;
extern bool middleButton;
extern int lastMouseX;
extern int lastMouseY;

// Whether the buffer swap keeps the frame in the back buffer, as the loading
// screen found; true until then. Where it does not, displayFrame keeps a copy
// of each frame and draws it back before a frame that blends
// (app/frame_memory.h).
extern bool backBufferKeptAfterSwap;

// The texture holding the frame kept by keepFrame, its size and the viewport
// it was taken of.
struct KeptFrame {
    GLuint texture = 0;
    GLint textureWidth = 0;
    GLint textureHeight = 0;
    GLint width = 0;  // 0: nothing kept
    GLint height = 0;
};
extern KeptFrame keptFrame;
