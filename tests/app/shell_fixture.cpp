#include "tests/app/shell_fixture.h"

#include <GL/freeglut.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/deferred_load.h"
#include "app/display.h"
#include "app/gl_start_state.h"
#include "app/overlay_state.h"
#include "app/program_options.h"
#include "app/shell_objects.h"
#include "app/view_state.h"
#include "app/window_state.h"
#include "tests/support/child_process.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/xvfb_server.h"

namespace {

int displays = 0;
void countDisplay() { ++displays; }

// The OpenGL state the program's window starts with, drawing into and
// reading from the back buffer as a double-buffered window does.
void applyProgramGlState() {
    applyWindowGlState();
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
}

// Lets GLUT handle everything pending, until a few turns in a row draw
// nothing. The first time, it waits until the window has been drawn once,
// so that it is known to be visible.
void drainWork() {
    static bool seenOnce = false;
    if (!seenOnce) {
        displays = 0;
        glutPostRedisplay();
        for (const long long deadline = monotonicMs() + 5000; displays == 0 && monotonicMs() < deadline;) {
            glutMainLoopEvent();
            usleep(2000);
        }
        seenOnce = displays > 0;
    }
    int quiet = 0;
    for (int turn = 0; turn < 200 && quiet < 3; ++turn) {
        displays = 0;
        glutMainLoopEvent();
        quiet = displays == 0 ? quiet + 1 : 0;
        usleep(1000);
    }
}

}  // namespace

void ShellTest::SetUp() {
    // Kept to the end of the process: GLUT's connection to it must outlive
    // every test, and static destruction stops it after GLUT's own teardown.
    static XvfbServer server(800, 600, 24);
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    REQUIRE_GL_CONTEXT();
    ensureShellObjects();
    ensurePanoramaLoaded();
    resetShellState();
}

void ensureShellObjects() {
    // As main's, for the whole process; ended at exit.
    static ShellObjects objects;
}

void ShellTest::TearDown() { resetShellState(); }

void ensurePanoramaLoaded() {
    if (viewer->panorama()) return;
    options.requestedTileSize = 256;
    options.borderType = 1;
    options.textureFilter = 1;
    viewer->reshape(512, 384);
    loadPanorama("#Test.jpg");
}

void resetShellState() {
    applyProgramGlState();
    options.fullscreen = 0;
    savedWindowWidth = 512;
    savedWindowHeight = 384;
    loadingTile.reset();
    aboutTile.reset();
    showFramerate = false;
    showAbout = false;
    motionBlur = false;
    frameCount = 0;
    lastFrameCount = 0;
    lastTick = 0;
    fpsText[0] = '\0';
    drawingGoesOn = false;
    drawingPausedSinceReport = false;
    leftButton = middleButton = false;
    lastMouseX = lastMouseY = 0;
    backBufferKeptAfterSwap = true;
    viewer->reshape(512, 384);
    viewer->setZoom(1.0f);
    viewer->reset();
    viewer->setAlpha(1.0f);
}

int redisplaysAfter(const std::function<void()>& action) {
    glutDisplayFunc(countDisplay);
    drainWork();
    displays = 0;
    action();
    glutMainLoopEvent();
    return displays;
}

TgaFile::TgaFile(int width, int height, const std::function<void(int, int, unsigned char[3])>& colourAt) {
    char pattern[] = "/tmp/orbisk-app-test-XXXXXX";
    if (!mkdtemp(pattern)) return;
    directory_ = pattern;
    path_ = directory_ + "/picture.tga";
    std::vector<unsigned char> bytes(18, 0);
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = static_cast<unsigned char>(width & 0xff);
    bytes[13] = static_cast<unsigned char>(width >> 8);
    bytes[14] = static_cast<unsigned char>(height & 0xff);
    bytes[15] = static_cast<unsigned char>(height >> 8);
    bytes[16] = 24;
    bytes[17] = 0;  // rows bottom-up
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char rgb[3] = {0, 0, 0};
            colourAt(x, y, rgb);
            bytes.push_back(rgb[2]);
            bytes.push_back(rgb[1]);
            bytes.push_back(rgb[0]);
        }
    }
    if (FILE* f = std::fopen(path_.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

TgaFile::~TgaFile() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!directory_.empty()) rmdir(directory_.c_str());
}
