#pragma once
// Loading panoramas: what browsing asked for (owned by the switches,
// app/panorama_switch.cpp) and the idle load machine with the load going on
// (app/deferred_load.cpp).
#include <cstdint>
#include <memory>

#include "browse/browse_state.h"
#include "load/panorama_load.h"

// The panorama on screen, the file last asked for and the load waiting for
// the idle machine (app/panorama_switch.h).
extern BrowseState browsing;

// The idle load machine; a switch to another panorama starts it at
// BeforeFirstIdle again.
enum class LoadState {
    BeforeFirstIdle,  // the loading screen may not be on screen yet
    Loading,          // the next idle call loads the panorama
    Loaded,           // nothing left for the idle calls
};
extern LoadState loadState;

// The panorama being loaded, while one is: the idle callback advances it,
// the display shows its progress. Ended with the ShellObjects, first, which
// stops its worker thread.
extern std::unique_ptr<PanoramaLoad> panoramaLoad;

// When (ms clock) the load's progress was last asked to be redrawn.
extern uint32_t lastProgressRedraw;
