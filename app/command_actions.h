#pragma once
// What the commands of the command table (app/command_table.h) do. Each
// changes the camera (the global `viewer`) or the display switches of
// app_state.h; none asks for a redisplay, which the callback that ran it
// does. Main thread, with the window's context current.

// Ends the program through exit() with code 0, so the shell's objects end in
// order (app/shell_objects.h).
void quit();
// Switches the tile grid on or off.
void toggleGrid();
// The start view (the camera's reset, which also switches the grid off),
// with the jumps' motion-blur trail.
void resetView();
// Zooms in or out by a tenth of the zoom, about the window's centre, with
// the jumps' motion-blur trail.
void zoomIn();
void zoomOut();
// Moves the picture by 1/zoom degrees in the arrow's direction: left and
// right turn the view the other way, up tilts it down, down up.
void movePictureLeft();
void movePictureRight();
void movePictureUp();
void movePictureDown();
// Switches the about picture on (making its texture) or off (deleting it),
// and traces "show About on|off" ('m'); nothing before the loading screen
// has made the picture.
void toggleAbout();
// Switches the view between the perspective and the last wide view (the
// eye behind the centre, 1 radius at first), or moves the eye back or
// forward by a tenth; the window's title follows.
void toggleWideView();
void moveEyeBack();
void moveEyeForward();
// Switches motion blur on or off.
void toggleMotionBlur();
// Switches the frame-rate text on or off and traces "show Framerate on|off"
// ('m').
void toggleFramerate();
// Enters fullscreen mode, keeping the window's size, or leaves it for that
// size; traces "Fullscreen on|off" ('m').
void toggleFullscreen();
// Shows the system report (and the panorama's coverage) in the "Info" box
// and puts it on the clipboard once the box is closed.
void showSystemInfo();
// Switches to the next or previous picture of the panorama's folder.
void showNextPanorama();
void showPreviousPanorama();
