#pragma once
// The panorama is loaded from the idle callback, once the event loop has had
// the chance to draw the loading screen; input takes effect from then on.
// The start and every later switch to another panorama (app/panorama_switch.h)
// take this same path. The picture is decoded on a worker thread while the
// idle calls upload its tiles a slice at a time, so the window keeps
// answering (expose, resize, the keys, the close button) and shows the
// load's progress.
#include "image/read_failure.h"

// Idle callback: the first call only advances loadState to Loading; the
// second registers the input callbacks and starts loading the panorama
// `browsing` waits for (at start, when nothing was requested, the one named
// by the options); the calls after it advance the load (advancePanoramaLoad)
// until it has ended, which advances loadState to Loaded, asks for a
// redisplay and removes the idle callback (glutIdleFunc(nullptr)), so that
// the event loop sleeps while nothing happens; a call in state Loaded only
// removes it. A switch to another panorama installs it again.
void onIdle();

// Registers the keyboard, special-key, motion and mouse callbacks.
void registerInputCallbacks();

// Starts loading the panorama `name` from the option values into
// panoramaLoad, in place of any load still going on (its worker is stopped).
// Needs the window's context current.
void startPanoramaLoad(const char* name);

// Ends the load in panoramaLoad, if any, stopping its worker; the viewer
// stops showing it first (ZylinderViewer::stopShowingLoading), so the
// panorama it had comes back with its view.
void dropPanoramaLoad();

// Uploads what the load in panoramaLoad has ready, within one slice of time,
// asks for a redisplay of its progress about twenty times a second, and
// otherwise waits briefly for the worker. When the load has ended, returns
// true after finishLoadedPanorama; false while it goes on or when there is
// no load.
bool advancePanoramaLoad();

// Ends the load in panoramaLoad, which must be over. A loaded panorama goes
// to the viewer, which frees the one it had, and `browsing` learns it is
// shown. One that cannot be shown: with no panorama on screen yet, ends the
// program through endForUnreadablePanorama; otherwise shows "Unable to open
// file %s\n" and the reason's line (libjpeg's text for its fatal errors) in
// an "Error" box, returns once the box is closed and leaves the viewer, its
// panorama and its view as they were.
void finishLoadedPanorama();

// Loads the panorama `name` from the option values at once, blocking, and
// hands it to the viewer; returns only on success, otherwise ends the
// program as endForUnreadablePanorama does. Needs the window's context
// current.
void loadPanorama(const char* name);

// Ends the program, exit code 1, for a panorama `name` that could not be
// read: "not enough Memory!\n" in the "Info" box (also when a tile's cell
// could not be had) with a second line naming the file and, where known,
// the picture's sizes; otherwise the "Error" box "Unable to open file %s\n"
// followed by the reason's line when there is one (libjpeg's own text for
// its fatal errors).
[[noreturn]] void endForUnreadablePanorama(const char* name, const ReadFailure& failure);
