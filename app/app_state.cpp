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
double requestedCoverage = 0.0;
char panoramaName[128] = "";

ZylinderViewer* viewer = &zylinderViewer;

int savedWindowWidth = 512;
int savedWindowHeight = 384;

int loadState = 0;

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

namespace {

// A picture covers some of the circle, at most all of it.
const ArgRange kCoverageRange{0.0, 360.0};

}  // namespace

ArgSpec optionTable[] = {
    {"-full", " yes|no", ARG_BOOL, &fullscreen, "no", "\t\t use Fullscreen", 0},
    {"-border", " type", ARG_INT, &borderType, "1", "\t\t 0=no Border, 1=SW-Border, 2=HW-Border", 0},
    {"-filter", " on|off", ARG_BOOL, &textureFilter, "on", "\t use bilinear Texturefiltering", 0},
    {"-tile", " size", ARG_INT, &requestedTileSize, "256", "\t\t Size of Texturetiles", 0},
    // The default 0 stands for "not given": the picture's metadata decides.
    {"-hfov", " degrees", ARG_DOUBLE, &requestedCoverage, "0", "\t Degrees of the circle the picture covers, up to 360",
     0, &kCoverageRange},
    // Positional and last: startup gives it the default "#Test.jpg" when that
    // picture is embedded.
    {nullptr, " filename", ARG_STRING, panoramaName, nullptr, "\t\t Panorama to show", sizeof panoramaName},
};
const int optionCount = static_cast<int>(sizeof optionTable / sizeof optionTable[0]);
