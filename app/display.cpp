// The window's display callbacks, the overlays and the frame-rate report.
#include "app/display.h"

#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/frame_memory.h"
#include "app/frame_signal.h"
#include "app/load_state.h"
#include "app/overlay_state.h"
#include "app/program_options.h"
#include "app/unit_square.h"
#include "app/view_state.h"
#include "app/window_state.h"
#include "platform/clock.h"
#include "tiles/resource_tile.h"
#include "tiles/texture_env.h"

// The window's loading-screen size (app/window_state.h) and the overlays with
// the frame-rate report (app/overlay_state.h).
GLint loadingScreenWidth = 0;
GLint loadingScreenHeight = 0;

std::unique_ptr<Tile> loadingTile;
std::unique_ptr<Tile> aboutTile;
bool showFramerate = false;
bool showAbout = false;
uint32_t frameCount = 0;
uint32_t lastFrameCount = 0;
uint32_t lastTick = 0;
char fpsText[32] = "";
bool drawingGoesOn = false;
bool drawingPausedSinceReport = true;

namespace {

const char kProgramName[] = "Orbisk";
const char kLoadingPicture[] = "Loading.tga";
const char kAboutPicture[] = "About.tga";

constexpr unsigned kRateReportIntervalMs = 3000;
// Below this measured rate motion blur trails too long to help.
constexpr float kMotionBlurCutOff = 20.0f;

constexpr GLfloat kDarkening = 0.2f;
constexpr GLfloat kPictureLeft = 0.3f;
constexpr GLfloat kPictureRight = 0.7f;
constexpr GLfloat kPictureBottom = 0.435f;
constexpr GLfloat kPictureTop = 0.565f;
constexpr GLfloat kRateTextX = 0.05f;
constexpr GLfloat kRateTextY = 0.95f;
// The load's progress bar, under the loading picture and as wide.
constexpr GLfloat kBarBottom = 0.39f;
constexpr GLfloat kBarTop = 0.415f;
constexpr GLfloat kBarInset = 0.004f;

void viewportSize(GLint& width, GLint& height) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
}

void fillRect(GLfloat left, GLfloat bottom, GLfloat right, GLfloat top) {
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glEnd();
}

// The viewport's rectangle of the front buffer, copied unchanged into the
// back buffer: blending and texturing would alter the copied pixels, so both
// are off for the copy. Expects the unit square as the coordinate system.
void copyFrontBufferIntoBackBuffer() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glReadBuffer(GL_FRONT);
    glRasterPos2f(0.0f, 0.0f);
    glCopyPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_COLOR);
    glPopAttrib();
}

// Puts the frame drawn on screen and tells the tests it is there; a driver
// that does not keep the back buffer over a swap gets a copy of it kept,
// for the frames that draw over it.
void presentFrame(ShownScreen screen) {
    if (!backBufferKeptAfterSwap) keepFrame();
    glutSwapBuffers();
    signalFrameShown(screen);
}

// The loading picture over the darkened screen; its pixels stay, its
// texture lives only for the drawing.
void drawLoadingPicture() {
    loadingTile->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    drawOverlay(*loadingTile);
    loadingTile->del();
}

// Darkens the unit square by a fifth and draws the texture of `tile` over
// the rectangle from (left, bottom) to (right, top), see drawOverlay.
void drawOverlayAt(Tile& tile, GLfloat left, GLfloat bottom, GLfloat right, GLfloat top) {
    GLboolean blending = GL_FALSE;
    glGetBooleanv(GL_BLEND, &blending);
    if (!blending) glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, kDarkening);
    fillRect(0.0f, 0.0f, 1.0f, 1.0f);

    // The mode the picture was uploaded for (GL_REPLACE) gives it its own
    // colours and alpha; the mode is the unit's, so it is set here and the
    // panorama's put back afterwards.
    const ScopedTextureEnvMode envMode(tile.envMode());
    glEnable(GL_TEXTURE_2D);
    tile.bind();
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, bottom);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, top);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, top);
    glEnd();

    if (!blending) glDisable(GL_BLEND);
}

}  // namespace

void displayLoading() {
    loadUnitSquare();
    if (options.fullscreen) {
        copyFrontBufferIntoBackBuffer();
    } else {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // A switch to another panorama shows this screen again: the pictures
    // made at start are kept. The about picture is made here too, so the
    // about command finds it from the first frame on.
    if (!loadingTile) loadingTile = loadTileFromResource(kLoadingPicture);
    if (!aboutTile) aboutTile = loadTileFromResource(kAboutPicture);
    drawLoadingPicture();
    viewportSize(loadingScreenWidth, loadingScreenHeight);
    drawProgressBar(0.0f);
    // The fade-in that follows the load blends over this screen, which the
    // swap may not keep.
    backBufferKeptAfterSwap = swapBuffersKeepingFrame();
    signalFrameShown(ShownScreen::Loading);
    glutDisplayFunc(displayFrame);
}

void displayLoadProgress(float share) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    loadUnitSquare();
    GLint width = 0, height = 0;
    viewportSize(width, height);
    if (width != loadingScreenWidth || height != loadingScreenHeight) {
        // What the window showed before is gone or misplaced: a plain
        // loading screen for the new size.
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (loadingTile) drawLoadingPicture();
        loadingScreenWidth = width;
        loadingScreenHeight = height;
    } else if (!backBufferKeptAfterSwap) {
        restoreKeptFrame();
    }
    drawProgressBar(share);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    presentFrame(ShownScreen::Loading);
}

void drawProgressBar(float share) {
    const float done = share < 0.0f ? 0.0f : share > 1.0f ? 1.0f : share;
    GLboolean texturing = GL_FALSE;
    glGetBooleanv(GL_TEXTURE_2D, &texturing);
    if (texturing) glDisable(GL_TEXTURE_2D);
    // Opaque, so that drawing it again over itself shows only the change.
    glColor4f(0.35f, 0.35f, 0.35f, 1.0f);
    fillRect(kPictureLeft, kBarBottom, kPictureRight, kBarTop);
    glColor4f(0.85f, 0.85f, 0.85f, 1.0f);
    fillRect(kPictureLeft + kBarInset, kBarBottom + kBarInset, kPictureRight - kBarInset, kBarTop - kBarInset);
    if (done > 0.0f) {
        const GLfloat right = kPictureLeft + kBarInset + (kPictureRight - kPictureLeft - 2 * kBarInset) * done;
        glColor4f(0.15f, 0.4f, 0.85f, 1.0f);
        fillRect(kPictureLeft + kBarInset, kBarBottom + kBarInset, right, kBarTop - kBarInset);
    }
    if (texturing) glEnable(GL_TEXTURE_2D);
}

void displayFrame() {
    // Until the panorama asked for is there, the frame is the loading
    // screen's bar: also before its load has started, when an expose (the
    // popup menu closing over the window) must not bring back the view
    // being left.
    if (panoramaLoad && viewer->showsLoading()) {
        displayLoadingView(panoramaLoad->progress());
        return;
    }
    if (panoramaLoad || browsing.hasPending()) {
        displayLoadProgress(panoramaLoad ? panoramaLoad->progress() : 0.0f);
        return;
    }
    // Only a frame that blends needs the previous one behind it.
    if (!backBufferKeptAfterSwap && viewer->alpha() < 1.0f) restoreKeptFrame();
    viewer->draw();
    if (showFramerate || showAbout) {
        pushUnitSquare();
        // The picture first, so the text stays on top.
        if (showAbout && aboutTile) drawAboutOverlay(*aboutTile);
        if (showFramerate) {
            glColor3f(0.0f, 1.0f, 0.0f);
            glRasterPos2f(kRateTextX, kRateTextY);
            drawText(fpsText);
        }
        popUnitSquare();
    }
    ++frameCount;
    presentFrame(ShownScreen::View);
    // The next frame only when this one is not the last of what moves: a
    // fade or a motion-blur trail still running, finer textures of a large
    // panorama still coming for the view, or the frame-rate display, which
    // measures the drawing. Everything else (input, a load's progress, an
    // expose or resize) asks for its own frame. A window that is not shown
    // draws nothing, which ends the chain until it is exposed.
    drawingGoesOn = showFramerate || viewer->alpha() < 1.0f || viewer->texturesPending();
    if (drawingGoesOn)
        glutPostRedisplay();
    else
        drawingPausedSinceReport = true;
}

void displayLoadingView(float share) {
    // Cells whose tiles are still to come show black, not what the frames
    // before left there as the view moves.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    viewer->draw();
    pushUnitSquare();
    drawProgressBar(share);
    popUnitSquare();
    presentFrame(ShownScreen::LoadingView);
    // A fade-in runs on by itself; everything else asks for its frame
    // (the load's progress, twenty times a second).
    if (viewer->alpha() < 1.0f) glutPostRedisplay();
}

void drawOverlay(Tile& tile) { drawOverlayAt(tile, kPictureLeft, kPictureBottom, kPictureRight, kPictureTop); }

AboutPlacement aboutPlacement(int pictureWidth, int pictureHeight, int viewportWidth, int viewportHeight) {
    AboutPlacement placement{0, 0, 0, 0};
    if (pictureWidth <= 0 || pictureHeight <= 0 || viewportWidth <= 0 || viewportHeight <= 0) return placement;
    // Its own size where it fits, so every texel is one pixel and the small
    // lettering stays sharp; shrunk to fit a smaller window.
    const double scale = std::min({1.0, static_cast<double>(viewportWidth) / pictureWidth,
                                   static_cast<double>(viewportHeight) / pictureHeight});
    placement.width = static_cast<int>(std::lround(pictureWidth * scale));
    placement.height = static_cast<int>(std::lround(pictureHeight * scale));
    placement.left = (viewportWidth - placement.width) / 2;
    placement.bottom = (viewportHeight - placement.height) / 2;
    return placement;
}

void drawAboutOverlay(Tile& tile) {
    GLint width = 0, height = 0;
    viewportSize(width, height);
    const AboutPlacement at = aboutPlacement(tile.width(), tile.height(), width, height);
    if (at.width <= 0 || at.height <= 0) return;
    const GLfloat w = static_cast<GLfloat>(width), h = static_cast<GLfloat>(height);
    drawOverlayAt(tile, at.left / w, at.bottom / h, (at.left + at.width) / w, (at.bottom + at.height) / h);
}

void drawText(const char* text) {
    GLboolean texturing = GL_FALSE;
    glGetBooleanv(GL_TEXTURE_2D, &texturing);
    // Bitmap fragments would be textured too.
    if (texturing) glDisable(GL_TEXTURE_2D);
    for (const char* c = text; *c; ++c) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, static_cast<unsigned char>(*c));
    if (texturing) glEnable(GL_TEXTURE_2D);
}

void onFpsTimer(int) {
    reportFrameRate(tickCountMs());
    glutTimerFunc(kRateReportIntervalMs, onFpsTimer, 0);
}

void reportFrameRate(uint32_t nowMs) {
    // Unsigned differences stay right when a counter wraps.
    const uint32_t frames = frameCount - lastFrameCount;
    const uint32_t elapsed = nowMs - lastTick;
    const double rate = elapsed ? frames * 1000.0 / elapsed : 0.0;
    std::snprintf(fpsText, sizeof fpsText, "%3.1f FPS", rate);
    showWindowTitle();
    // Only frames drawn one after the other measure the machine; a rate
    // over a pause in the drawing says only how little happened.
    if (static_cast<float>(rate) < kMotionBlurCutOff && !drawingPausedSinceReport) {
        motionBlur = false;
        viewer->setAlpha(1.0f);
    }
    lastTick = nowMs;
    lastFrameCount = frameCount;
    drawingPausedSinceReport = !drawingGoesOn;
}

void showWindowTitle() {
    std::string title = kProgramName;
    // The perspective view is the one a viewer is expected to have; only
    // the others are named.
    if (viewer->shown() && viewer->camera().eyeDistance() > 0.0) title += " - " + viewer->camera().viewName();
    if (*fpsText) title += std::string(" (") + fpsText + ")";
    glutSetWindowTitle(title.c_str());
}

void onReshape(int width, int height) {
    viewer->reshape(static_cast<unsigned>(width > 0 ? width : 0), static_cast<unsigned>(height > 0 ? height : 0));
}
