// The commands behind keys, mouse and menu.
#include "app/commands.h"

#include <GL/glut.h>
// After glut.h: the modifier keys' codes are freeglut's.
#include <GL/freeglut_ext.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_actions.h"
#include "app/command_table.h"
#include "app/display.h"
#include "app/frame_signal.h"
#include "app/memory_budgets.h"
#include "app/overlay_state.h"
#include "app/panorama_switch.h"
#include "app/program_options.h"
#include "app/view_state.h"
#include "app/window_state.h"
#include "diag/message_output.h"
#include "diag/system_info.h"

// The view state the commands own (app/view_state.h), and the window size
// the fullscreen command keeps (app/window_state.h).
bool motionBlur = false;
bool leftButton = false;
bool middleButton = false;
int lastMouseX = 0;
int lastMouseY = 0;

int savedWindowWidth = 512;
int savedWindowHeight = 384;

namespace {

// Viewer alpha with motion blur on: the jumps of reset, zoom keys and middle
// drag leave a faint trail, the turns of special keys and left drag a
// stronger one.
constexpr float kBlurAlphaForJumps = 0.1f;
constexpr float kBlurAlphaForTurns = 0.3f;

constexpr float kZoomKeyStep = 0.1f;
// The eye's step behind the centre, in radii.
constexpr double kEyeStep = 0.1;
// GLUT's numbers for the wheel turned away from and toward the user.
constexpr int kWheelAwayButton = 3;
constexpr int kWheelTowardButton = 4;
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
    if (motionBlur) viewer->setAlpha(alpha);
}

void zoomBy(float step) {
    blurStep(kBlurAlphaForJumps);
    viewer->zoomBy(1.0f + step);
}

// One wheel notch, away from the user (+1) or toward (-1): a zoom key's step
// about the pointer, with the zoom keys' trail.
void wheelZoom(int notch, int x, int y) {
    blurStep(kBlurAlphaForJumps);
    viewer->zoomBy(1.0f + (notch > 0 ? kZoomKeyStep : -kZoomKeyStep), x, y);
    glutPostRedisplay();
}

// Adds how much of the circle the panorama shown covers to the report in
// `report` (`capacity` bytes), after the machine's lines; nothing before a
// panorama is shown.
void appendPanoramaCoverage(char* report, size_t capacity) {
    const size_t used = std::strlen(report);
    if (used >= capacity) return;
    if (const SpherePanorama* sphere = viewer->sphere()) {
        std::snprintf(report + used, capacity - used, "\r\n\r\nPanorama:\t\t%s\r\nView:\t\t\t%s",
                      describeSphere(sphere->extent()).c_str(), viewer->camera().viewName().c_str());
        return;
    }
    const ZylinderPanorama* panorama = viewer->panorama();
    if (!panorama) return;
    std::snprintf(report + used, capacity - used, "\r\n\r\nPanorama:\t\t%.1f degrees of the circle\r\nView:\t\t\t%s",
                  static_cast<double>(panorama->coverage), viewer->camera().viewName().c_str());
}

}  // namespace

void quit() {
    // Through exit, so the shell's objects end in their order.
    std::exit(0);
}

void toggleGrid() { viewer->setGridShown(!viewer->gridShown()); }

void resetView() {
    blurStep(kBlurAlphaForJumps);
    viewer->reset();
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

void toggleWideView() {
    blurStep(kBlurAlphaForJumps);
    viewer->toggleEyeDistance();
    showWindowTitle();
}

void moveEyeBack() {
    blurStep(kBlurAlphaForJumps);
    viewer->stepEyeDistance(kEyeStep);
    showWindowTitle();
}

void moveEyeForward() {
    blurStep(kBlurAlphaForJumps);
    viewer->stepEyeDistance(-kEyeStep);
    showWindowTitle();
}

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
    appendPanoramaCoverage(report.data(), report.size());
    // The memory lines come after the machine's, whose extension list may
    // have cut it, and are never cut themselves (a store file's path may be long).
    const std::string text = std::string(report.data()) + "\r\n\r\n" + memoryReportText(currentMemoryFigures());
    // The report carries the driver's own strings, which may hold a '%': it
    // is the argument, never the format.
    infoOutput("%s", text.c_str());
    copyToClipboard(text.c_str());
}

void toggleFramerate() {
    showFramerate = !showFramerate;
    debugOutput('m', "show Framerate %s\n", onOff(showFramerate));
}

void movePictureLeft() { viewer->turn(1.0f / viewer->zoom()); }
void movePictureRight() { viewer->turn(-1.0f / viewer->zoom()); }
void movePictureUp() { viewer->tilt(1.0f / viewer->zoom()); }
void movePictureDown() { viewer->tilt(-1.0f / viewer->zoom()); }

void showNextPanorama() { requestSteppedPanorama(1); }
void showPreviousPanorama() { requestSteppedPanorama(-1); }

void onKey(unsigned char key, int, int) {
    countInput();
    if (const Command* command = commandForKey(key)) command->run();
    glutPostRedisplay();
}

void onSpecialKey(int key, int, int) {
    // freeglut reports Shift, Ctrl, Alt and Super alone too; they are no input of their own.
    if (key < GLUT_KEY_SHIFT_L || key > GLUT_KEY_SUPER_R) countInput();
    blurStep(kBlurAlphaForTurns);
    if (const Command* command = commandForSpecialKey(key)) command->run();
    glutPostRedisplay();
}

void onMouse(int button, int state, int x, int y) {
    lastMouseX = x;
    lastMouseY = y;
    // freeglut hands a wheel notch to the mouse callback as a press and a
    // release of button 3 (away from the user) or 4 when the pointer reports
    // that many buttons, and to the wheel callback otherwise: each notch
    // reaches the program exactly once, here on its press.
    if (button == kWheelAwayButton || button == kWheelTowardButton) {
        if (state == GLUT_DOWN) {
            countInput();
            wheelZoom(button == kWheelAwayButton ? 1 : -1, x, y);
        }
        return;
    }
    countInput();
    const bool held = state == GLUT_DOWN;
    if (button == GLUT_LEFT_BUTTON) leftButton = held;
    if (button == GLUT_MIDDLE_BUTTON) middleButton = held;
    // The right button belongs to the popup menu and never comes here.
    debugOutput('m', "Buttons: left=%d middle=%d right=0\n", leftButton, middleButton);
}

void onMotion(int x, int y) {
    // A viewport with no width or height (a minimised window) gives no
    // measure for the drag.
    if ((leftButton || middleButton) && viewer->width() > 0 && viewer->height() > 0) {
        const auto width = static_cast<float>(viewer->width()), height = static_cast<float>(viewer->height());
        const float dx = (static_cast<float>(lastMouseX) - static_cast<float>(x)) / width;
        const float dy = (static_cast<float>(y) - static_cast<float>(lastMouseY)) / height;
        if (leftButton) {
            blurStep(kBlurAlphaForTurns);
            viewer->turn(dx * kDragDegreesPerViewport / viewer->zoom());
            viewer->tilt(dy * -kDragDegreesPerViewport / viewer->zoom());
        } else {
            blurStep(kBlurAlphaForJumps);
            float factor = 1.0f + dy * kDragZoomPerViewport;
            if (factor < kSmallestDragZoomFactor) factor = kSmallestDragZoomFactor;
            viewer->zoomBy(factor);
        }
    }
    lastMouseX = x;
    lastMouseY = y;
    glutPostRedisplay();
}

void onMouseWheel(int, int direction, int x, int y) {
    if (direction == 0) return;
    countInput();
    wheelZoom(direction > 0 ? 1 : -1, x, y);
}

void onMenu(int value) {
    if (value >= kMenuSpecialKeyBase)
        onSpecialKey(value - kMenuSpecialKeyBase, 0, 0);
    else
        onKey(static_cast<unsigned char>(value), 0, 0);
}
