#pragma once
// Drawing the window: the one-time loading screen, the regular frame, the
// frame-rate report and the reshape handling. All are GLUT callbacks that run
// on the main thread with the window's context current.

// First display callback: draws the loading screen once and installs
// displayFrame for every later display.
void displayLoading();

// Regular display callback: lets the viewer draw the panorama (nothing before
// one is loaded), counts the frame and swaps the buffers.
void displayFrame();

// Frame-rate timer callback (GLUT's timer value is not used): re-arms itself
// every 3000 ms for the life of the process.
void onFpsTimer(int value);

// Reshape callback: hands the new client size to the viewer.
void onReshape(int width, int height);
