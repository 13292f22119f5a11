#pragma once
// Switching to another panorama while the viewer runs: the next or previous
// picture of the current file's folder, or one the user picks. Every switch
// goes the way of the start: the loading screen, then the idle load
// (app/deferred_load.h), which frees the previous panorama and fades the new
// one in, or keeps the previous one when the new one cannot be shown. Main
// thread only.

// Asks for the panorama `name` (a file path, or "#NAME"): records it in
// `browsing`, stops a load still going on, installs the loading screen as
// the display callback, starts the idle machine again at BeforeFirstIdle
// (installing onIdle) and asks for a redisplay.
void requestPanorama(const char* name);

// Requests the picture `step` places after the last requested one in its
// folder (before it for a negative step; natural name order, wrapping).
// Nothing for the built-in panorama, before the first request, or when the
// folder holds no other picture.
void requestSteppedPanorama(int step);

// Shows the file chooser titled "Open Panorama", filtered to the kinds the
// viewer reads and opened in the folder of the last requested panorama (the
// toolkit's choice for the built-in one), and requests the file picked;
// nothing when the user cancels or no chooser can be shown.
void requestChosenPanorama();
