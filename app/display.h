#pragma once
// Drawing the window: the loading screen, the regular frame with its
// overlays (the about picture and the frame-rate text), the frame-rate report
// and the reshape handling. All are GLUT callbacks, or run from them, on the
// main thread with the window's context current. The colour buffer is
// cleared only by the loading screen of a normal window:
// the viewer's translucent frames blend over the earlier ones.
#include <cstdint>

class Tile;

// Display callback of the loading screen, at start and before each switch
// to another panorama: draws it once (a white background, or with
// `fullscreen` set the front buffer's picture, darkened, with the embedded
// "Loading.tga" in the middle and the empty progress bar under it), makes
// the `loadingTile` and the `aboutTile` ("About.tga") when there are none
// yet (leaving the loading picture without a texture and the about
// picture's as it was), swaps, and installs displayFrame for every later
// display.
void displayLoading();

// Regular display callback: while a load is shown, displayLoadingView;
// while a panorama is asked for (a pending request of `browsing`) or being
// loaded (panoramaLoad), its progress (displayLoadProgress); otherwise the viewer's
// frame (nothing before a panorama is set), the about picture and the green frame-rate text when switched on,
// then counts the frame and swaps the buffers. Never clears. Asks for the
// next frame only while a fade or motion-blur trail runs (alpha below 1) or
// the frame-rate display is on (drawingGoesOn).
void displayFrame();

// The loading screen's frame while a load goes on: the progress bar at
// `share` (0 to 1) over the loading screen, which is drawn anew (on white)
// when the viewport has changed size since it was drawn; then swaps. The
// matrices are left as they were.
void displayLoadProgress(float share);

// The frame while a load is shown (ZylinderViewer::showsLoading): the
// viewer's frame on black, the cells still to come left black, with the
// progress bar at `share` (0 to 1) over it; then swaps.
void displayLoadingView(float share);

// Draws the load's progress bar at `share` (clamped to 0 to 1), opaque,
// under the loading picture: a grey frame, a light track and the done part
// in blue from the left. Expects the unit square as the coordinate system;
// texturing is off for its duration.
void drawProgressBar(float share);

// Darkens the whole unit square by a fifth and draws the texture of `tile`
// (which must have one) in its middle, from 0.3 to 0.7 across and 0.435 to
// 0.565 up, in the texture environment mode it was uploaded for (the unit's
// mode is put back afterwards). Expects the unit square as
// the coordinate system. Blending is enabled only for its duration (if it was
// off); texturing is left enabled and the blend function at source alpha,
// one minus source alpha.
void drawOverlay(Tile& tile);

// Where the about picture of `pictureWidth` x `pictureHeight` pixels goes in
// a viewport of `viewportWidth` x `viewportHeight`, in whole pixels from its
// lower left corner: at its own size in the middle, shrunk (keeping its
// proportions) where the viewport is smaller. All zero for an empty picture
// or viewport.
struct AboutPlacement {
    int left, bottom, width, height;
};
AboutPlacement aboutPlacement(int pictureWidth, int pictureHeight, int viewportWidth, int viewportHeight);

// As drawOverlay, but the texture of `tile` (which must have one) goes where
// aboutPlacement puts a picture of the tile's size in the current viewport.
void drawAboutOverlay(Tile& tile);

// Draws `text` in GLUT_BITMAP_HELVETICA_12 at the current raster position,
// with texturing off for its duration.
void drawText(const char* text);

// Frame-rate timer callback (GLUT's value is not used): reportFrameRate with
// the millisecond clock, then re-arms itself for 3000 ms.
void onFpsTimer(int value);

// The rate report at clock value `nowMs`: the frames since the last report
// over the milliseconds since it (both modulo 2^32) become `fpsText`
// ("%3.1f FPS") and the window title (showWindowTitle); below 20 frames per
// second motion blur is switched off at full opacity, unless the drawing
// paused since the last report (drawingPausedSinceReport: then the rate does
// not measure the machine). A zero interval counts as a rate of 0.
void reportFrameRate(uint32_t nowMs);

// Sets the window title: "Orbisk (<fpsText>)", or with a panorama shown in a
// wide view "Orbisk - <view> (<fpsText>)" naming it (Camera::viewName:
// "Pannini 1.0", "stereographic 0.5"); the rate's part is left out before
// the first report.
void showWindowTitle();

// Reshape callback: hands the new client size to the viewer.
void onReshape(int width, int height);
