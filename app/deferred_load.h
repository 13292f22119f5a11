#pragma once
// The panorama is loaded from the idle callback, once the event loop has had
// the chance to draw the loading screen; input takes effect from then on.
// The start and every later switch to another panorama (app/panorama_switch.h)
// take this same path.

// Idle callback: the first call only advances loadState to Loading; the
// second registers the input callbacks, loads the requested panorama
// (loadRequestedPanorama; at start, when nothing was requested, the one named
// by the options) and advances to Loaded; every later call asks for a
// redisplay.
void onIdle();

// Registers the keyboard, special-key, motion and mouse callbacks.
void registerInputCallbacks();

// Loads the panorama `browsing` waits for. When it cannot be shown: with no
// panorama on screen yet, ends the program with "Unable to open file %s\n";
// otherwise shows that text in an "Error" box, returns once the box is
// closed and leaves the viewer, its panorama and its view as they were.
void loadRequestedPanorama();

// Builds the panorama `name` from the option values and hands it to the
// viewer, which frees the panorama it had. False, with the viewer untouched,
// when it cannot be loaded. Needs the window's context current.
bool tryLoadPanorama(const char* name);

// As tryLoadPanorama, but ends the program with "Unable to open file %s\n"
// when the panorama cannot be loaded; returns only on success.
void loadPanorama(const char* name);
