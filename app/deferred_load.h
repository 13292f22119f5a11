#pragma once
// The panorama is loaded from the idle callback, once the event loop has had
// the chance to draw the loading screen; input takes effect from then on.

// Idle callback: the first call only advances loadState to Loading; the
// second registers the input callbacks, loads the panorama named by the
// options and advances to Loaded; every later call asks for a redisplay.
void onIdle();

// Registers the keyboard, special-key, motion and mouse callbacks.
void registerInputCallbacks();

// Builds the panorama `name` from the option values and hands it to the
// viewer. Ends the program with "Unable to open file %s\n" when it cannot be
// loaded; returns only on success. Needs the window's context current.
void loadPanorama(const char* name);
