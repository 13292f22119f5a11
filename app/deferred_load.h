#pragma once
// The panorama is loaded from the idle callback, once the event loop has had
// the chance to draw the loading screen; input takes effect from then on.
// The picture is decoded on a worker thread while the idle calls upload its
// tiles a slice at a time, so the window keeps answering (expose, resize,
// the keys, the close button) and shows the load's progress.

// Idle callback: the first call only advances loadState to Loading; the
// second registers the input callbacks and starts loading the panorama named
// by the options; the calls after it advance the load (advancePanoramaLoad)
// until it has ended, which advances loadState to Loaded; every later call
// asks for a redisplay, or advances the load of a panorama started since
// (startPanoramaLoad).
void onIdle();

// Registers the keyboard, special-key, motion and mouse callbacks.
void registerInputCallbacks();

// Starts loading the panorama `name` from the option values into
// panoramaLoad, in place of any load still going on. Needs the window's
// context current.
void startPanoramaLoad(const char* name);

// Uploads what the load in panoramaLoad has ready, within one slice of time,
// asks for a redisplay of its progress about twenty times a second, and
// otherwise waits briefly for the worker. When the load has ended, hands
// the panorama to the viewer and returns true; ends the program with
// "Unable to open file %s\n" (or "not enough Memory!\n") when it failed.
// False while it goes on or when there is no load.
bool advancePanoramaLoad();

// Loads the panorama `name` from the option values at once, blocking, and
// hands it to the viewer. Ends the program with "Unable to open file %s\n"
// when it cannot be loaded; returns only on success. Needs the window's
// context current.
void loadPanorama(const char* name);
