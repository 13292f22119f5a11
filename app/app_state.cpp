// The process-wide state of the application shell.
#include "app/app_state.h"

OptionValues options;
// Defined after options in this file, so options is already constructed when makeOptionTable reads
// it: dynamic initialisation within one translation unit follows definition order.
std::vector<ArgSpec> optionTable = makeOptionTable(options);

// A forward_list never moves its nodes when another is added, so pointers into earlier argument
// vectors stay valid.
std::forward_list<ArgumentStorage> argumentStore;

BrowseState browsing;

ZylinderViewer* viewer = nullptr;

int savedWindowWidth = 512;
int savedWindowHeight = 384;

LoadState loadState = LoadState::BeforeFirstIdle;

std::unique_ptr<PanoramaLoad> panoramaLoad;

std::unique_ptr<Tile> loadingTile;
std::unique_ptr<Tile> aboutTile;

bool showFramerate = false;
bool showAbout = false;
bool motionBlur = false;

uint32_t frameCount = 0;
uint32_t lastFrameCount = 0;
uint32_t lastTick = 0;
char fpsText[32] = "";
bool drawingGoesOn = false;
bool drawingPausedSinceReport = true;

bool leftButton = false;
bool middleButton = false;
int lastMouseX = 0;
int lastMouseY = 0;

bool backBufferKeptAfterSwap = true;

KeptFrame keptFrame;
