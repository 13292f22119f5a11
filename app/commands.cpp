// The commands behind keys, mouse and menu.
#include "app/commands.h"

#include <GL/glut.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "diag/message_output.h"
#include "diag/system_info.h"

namespace {

// Viewer alpha with motion blur on: the jumps of reset, zoom keys and middle
// drag leave a faint trail, the turns of special keys and left drag a
// stronger one.
constexpr float kBlurAlphaForJumps = 0.1f;
constexpr float kBlurAlphaForTurns = 0.3f;

constexpr float kZoomKeyStep = 0.1f;
// Degrees of heading or pitch for a drag across the whole viewport at zoom 1.
constexpr float kDragDegreesPerViewport = 100.0f;
// Zoom change for a middle drag across the whole viewport height.
constexpr float kDragZoomPerViewport = 5.0f;
// A single middle-drag event upwards by a fifth of the viewport or more would
// make the factor 1 + 5 dy zero or negative and turn the view inside out; it
// divides the zoom by ten at most, and the camera's own floor still applies.
constexpr float kSmallestDragZoomFactor = 0.1f;

constexpr size_t kSystemInfoBufferSize = 2048;
const char kSystemInfoMissing[] = "System information is not available.";

const char* onOff(bool flag) { return flag ? "on" : "off"; }

void blurStep(float alpha) {
    if (motionBlur) viewer->alpha = alpha;
}

void quit() {
    // Through exit, so the viewer and its panorama are destroyed.
    std::exit(0);
}

void toggleGrid() { viewer->showGrid = !viewer->showGrid; }

void resetView() {
    blurStep(kBlurAlphaForJumps);
    viewer->reset();
}

void zoomBy(float step) {
    blurStep(kBlurAlphaForJumps);
    viewer->zoom = viewer->zoom + viewer->zoom * step;
    viewer->setProjection();
}

void zoomIn() { zoomBy(kZoomKeyStep); }
void zoomOut() { zoomBy(-kZoomKeyStep); }

void toggleAbout() {
    // The picture is made by the loading screen; a menu choice that came
    // before it has nothing to show or to delete.
    if (!aboutTile) return;
    showAbout = !showAbout;
    if (showAbout)
        aboutTile->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    else
        aboutTile->del();
    debugOutput('m', "show About %s\n", onOff(showAbout));
}

void toggleMotionBlur() { motionBlur = !motionBlur; }

void toggleFullscreen() {
    if (!options.fullscreen) {
        savedWindowWidth = glutGet(GLUT_WINDOW_WIDTH);
        savedWindowHeight = glutGet(GLUT_WINDOW_HEIGHT);
        glutFullScreen();
        options.fullscreen = 1;
    } else {
        // Only the size comes back; the window stays where it is.
        glutReshapeWindow(savedWindowWidth, savedWindowHeight);
        options.fullscreen = 0;
    }
    debugOutput('m', "Fullscreen %s\n", onOff(options.fullscreen != 0));
}

void showSystemInfo() {
    std::vector<char> report(kSystemInfoBufferSize, '\0');
    if (!buildSystemInfo(report.data(), report.size())) {
        // Nothing was written: the buffer must not be shown or copied.
        infoOutput("%s", kSystemInfoMissing);
        return;
    }
    // The report carries the driver's own strings, which may hold a '%': it
    // is the argument, never the format.
    infoOutput("%s", report.data());
    copyToClipboard(report.data());
}

void toggleFramerate() {
    showFramerate = !showFramerate;
    debugOutput('m', "show Framerate %s\n", onOff(showFramerate));
}

// The keyboard's commands. 'f' and 'F' are different commands.
struct KeyCommand {
    const char* keys;
    void (*run)();
};

const KeyCommand kKeyCommands[] = {
    {"\033qQ", quit},          {"gG", toggleGrid},        {" ", resetView},
    {"+", zoomIn},             {"-", zoomOut},            {"?aAhH", toggleAbout},
    {"bB", toggleMotionBlur},  {"F", toggleFullscreen},   {"iI", showSystemInfo},
    {"f", toggleFramerate},
};

const KeyCommand* commandFor(unsigned char key) {
    // Key code 0 would find the terminator of every key list.
    if (key == '\0') return nullptr;
    for (const KeyCommand& command : kKeyCommands)
        if (std::strchr(command.keys, key)) return &command;
    return nullptr;
}

}  // namespace

void onKey(unsigned char key, int, int) {
    if (const KeyCommand* command = commandFor(key)) command->run();
    glutPostRedisplay();
}

void onSpecialKey(int key, int, int) {
    blurStep(kBlurAlphaForTurns);
    const float step = 1.0f / viewer->zoom;
    switch (key) {
        case GLUT_KEY_LEFT: viewer->setHeading(viewer->heading + step); break;
        case GLUT_KEY_RIGHT: viewer->setHeading(viewer->heading - step); break;
        case GLUT_KEY_UP:
            viewer->pitch = viewer->pitch + step;
            viewer->setProjection();
            break;
        case GLUT_KEY_DOWN:
            viewer->pitch = viewer->pitch - step;
            viewer->setProjection();
            break;
        default: break;
    }
    glutPostRedisplay();
}

void onMouse(int button, int state, int x, int y) {
    lastMouseX = x;
    lastMouseY = y;
    const bool held = state == GLUT_DOWN;
    if (button == GLUT_LEFT_BUTTON) leftButton = held;
    if (button == GLUT_MIDDLE_BUTTON) middleButton = held;
    // The right button belongs to the popup menu and never comes here.
    debugOutput('m', "Buttons: left=%d middle=%d right=0\n", leftButton, middleButton);
}

void onMotion(int x, int y) {
    // A viewport with no width or height (a minimised window) gives no
    // measure for the drag.
    if ((leftButton || middleButton) && viewer->width > 0 && viewer->height > 0) {
        const float dx = (static_cast<float>(lastMouseX) - static_cast<float>(x)) / static_cast<float>(viewer->width);
        const float dy = (static_cast<float>(y) - static_cast<float>(lastMouseY)) / static_cast<float>(viewer->height);
        if (leftButton) {
            blurStep(kBlurAlphaForTurns);
            viewer->setHeading(viewer->heading + dx * kDragDegreesPerViewport / viewer->zoom);
            viewer->pitch = viewer->pitch + dy * -kDragDegreesPerViewport / viewer->zoom;
            viewer->setProjection();
        } else {
            blurStep(kBlurAlphaForJumps);
            float factor = 1.0f + dy * kDragZoomPerViewport;
            if (factor < kSmallestDragZoomFactor) factor = kSmallestDragZoomFactor;
            viewer->zoom = viewer->zoom * factor;
            viewer->setProjection();
        }
    }
    lastMouseX = x;
    lastMouseY = y;
    glutPostRedisplay();
}

void onMenu(int value) { onKey(static_cast<unsigned char>(value), 0, 0); }
