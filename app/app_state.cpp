// The process-wide state of the application shell, and the option table that
// fills its option values.
#include "app/app_state.h"

namespace {

// The one camera. Static storage: it is built before main and destroyed by
// the runtime's exit, which deletes the panorama it owns.
ZylinderViewer zylinderViewer;

}  // namespace

int fullscreen = 0;
int borderType = 1;
int textureFilter = 1;
int requestedTileSize = 0;
char panoramaName[128] = "";

ZylinderViewer* viewer = &zylinderViewer;

int savedWindowWidth = 512;
int savedWindowHeight = 384;

int loadState = 0;

std::unique_ptr<PanoramaLoad> panoramaLoad;

std::unique_ptr<Tile> aboutTile;

int showFramerate = 0;
int showAbout = 0;
int motionBlur = 0;

uint32_t frameCount = 0;
uint32_t lastFrameCount = 0;
uint32_t lastTick = 0;
char fpsText[32] = "";

int leftButton = 0;
int middleButton = 0;
int rightButton = 0;
int lastMouseX = 0;
int lastMouseY = 0;

char debugFlags[128] = "";

ArgSpec optionTable[] = {
    {"-full", " yes|no", ARG_BOOL, &fullscreen, "no", "\t\t use Fullscreen", 0},
    {"-border", " type", ARG_INT, &borderType, "1", "\t\t 0=no Border, 1=SW-Border, 2=HW-Border", 0},
    {"-filter", " on|off", ARG_BOOL, &textureFilter, "on", "\t use bilinear Texturefiltering", 0},
    {"-tile", " size", ARG_INT, &requestedTileSize, "256", "\t\t Size of Texturetiles", 0},
    // Positional and last: startup gives it the default "#Test.jpg" when that
    // picture is embedded.
    {nullptr, " filename", ARG_STRING, panoramaName, nullptr, "\t\t Panorama to show", sizeof panoramaName},
};
const int optionCount = static_cast<int>(sizeof optionTable / sizeof optionTable[0]);
