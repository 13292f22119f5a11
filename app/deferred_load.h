#pragma once
// The panorama is loaded from the idle callback, once the event loop has had
// the chance to draw the loading screen; input takes effect from then on.
#include "image/read_failure.h"

// Idle callback: the first call only advances loadState to Loading; the
// second registers the input callbacks, loads the panorama named by the
// options and advances to Loaded; every later call asks for a redisplay.
void onIdle();

// Registers the keyboard, special-key, motion and mouse callbacks.
void registerInputCallbacks();

// Builds the panorama `name` from the option values and hands it to the
// viewer; returns only on success, otherwise ends the program as
// endForUnreadablePanorama does. Needs the window's context current.
void loadPanorama(const char* name);

// Ends the program, exit code 1, for a panorama `name` that could not be
// read: libjpeg's fatal message on stderr as the library prints it;
// "not enough Memory!\n" in the "Info" box; otherwise the "Error" box
// "Unable to open file %s\n" followed by the reason's line (when there is one).
[[noreturn]] void endForUnreadablePanorama(const char* name, const ReadFailure& failure);
