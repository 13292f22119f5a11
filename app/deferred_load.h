#pragma once
// The panorama is loaded from the idle callback, once the event loop has had
// the chance to draw the loading screen; input takes effect from then on.
// The start and every later switch to another panorama (app/panorama_switch.h)
// take this same path.
#include "image/read_failure.h"

// Idle callback: the first call only advances loadState to Loading; the
// second registers the input callbacks, loads the requested panorama
// (loadRequestedPanorama; at start, when nothing was requested, the one named
// by the options) and advances to Loaded; every later call asks for a
// redisplay.
void onIdle();

// Registers the keyboard, special-key, motion and mouse callbacks.
void registerInputCallbacks();

// Loads the panorama `browsing` waits for. When it cannot be shown: with no
// panorama on screen yet, ends the program through endForUnreadablePanorama;
// otherwise shows "Unable to open file %s\n" and the reason's line (libjpeg's
// text for its fatal errors) in an "Error" box, returns once the box is
// closed and leaves the viewer, its panorama and its view as they were.
void loadRequestedPanorama();

// Builds the panorama `name` from the option values and hands it to the
// viewer, which frees the panorama it had. False, with the viewer untouched,
// when it cannot be loaded; then `failure` (may be null) receives the cause.
// Needs the window's context current.
bool tryLoadPanorama(const char* name, ReadFailure* failure);

// As tryLoadPanorama, but ends the program as endForUnreadablePanorama does
// when the panorama cannot be loaded; returns only on success.
void loadPanorama(const char* name);

// Ends the program, exit code 1, for a panorama `name` that could not be
// read: libjpeg's fatal message on stderr as the library prints it;
// "not enough Memory!\n" in the "Info" box; otherwise the "Error" box
// "Unable to open file %s\n" followed by the reason's line (when there is one).
[[noreturn]] void endForUnreadablePanorama(const char* name, const ReadFailure& failure);
