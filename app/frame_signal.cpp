// The frame signal for the end-to-end tests.
#include "app/frame_signal.h"

#include <GL/glut.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/load_state.h"
#include "app/overlay_state.h"
#include "app/program_options.h"
#include "app/view_state.h"
#include "platform/window_property.h"
#include "tiles/texture_bytes.h"

namespace {

const char kSignalVariable[] = "ORBISK_FRAME_SIGNAL";
const char kPropertyName[] = "_ORBISK_FRAME";

bool enabled = false;
uint32_t framesSwapped = 0;
uint32_t inputsHandled = 0;
bool windowHidden = false;
ShownScreen lastScreen = ShownScreen::Loading;

const char* screenName(ShownScreen screen) {
    if (screen == ShownScreen::Loading) return "loading";
    if (screen == ShownScreen::LoadingView) return "loading-view";
    // A frame before the first panorama (an expose ahead of the load) shows
    // nothing worth waiting for.
    return viewer->shown() ? "view" : "none";
}

}  // namespace

void enableFrameSignalFromEnvironment() {
    const char* value = std::getenv(kSignalVariable);
    enabled = value && *value;
    // Once the program has taken a hide in, no frame can still be under way
    // (the callbacks run one after another), and none is drawn until it is
    // shown again: the tests wait for that instead of for a while.
    if (enabled) glutWindowStatusFunc(signalWindowStatus);
}

void countInput() {
    if (!enabled) return;
    ++inputsHandled;
    // Some inputs change nothing on screen (a button's press or release)
    // and ask for no frame; the count reaches the tests with a frame only.
    glutPostRedisplay();
}

namespace {

void publish(ShownScreen screen) {
    char fields[512];
    std::snprintf(fields, sizeof fields,
                  "frame=%u inputs=%u screen=%s heading=%.4f pitch=%.4f zoom=%.5f alpha=%.4f fading=%d grid=%d about=%d "
                  "framerate=%d blur=%d fullscreen=%d width=%u height=%u eye=%.2f hidden=%d streaming=%d textures=%llu file=",
                  framesSwapped, inputsHandled, screenName(screen),
                  static_cast<double>(viewer->heading()), static_cast<double>(viewer->pitch()),
                  static_cast<double>(viewer->zoom()), static_cast<double>(viewer->alpha()), viewer->alpha() < 1.0f, viewer->gridShown(),
                  showAbout, showFramerate, motionBlur, options.fullscreen != 0, viewer->width(), viewer->height(),
                  viewer->camera().eyeDistance(), windowHidden, viewer->texturesPending(),
                  static_cast<unsigned long long>(textureBytesHeld()));
    setCurrentWindowProperty(kPropertyName, fields + browsing.shown());
}

}  // namespace

void signalFrameShown(ShownScreen screen) {
    if (!enabled) return;
    ++framesSwapped;
    lastScreen = screen;
    publish(screen);
}

void signalWindowStatus(int status) {
    if (!enabled) return;
    const bool hidden = status == GLUT_HIDDEN;
    const bool changed = hidden != windowHidden;
    windowHidden = hidden;
    // Before the first frame there is no state to publish again: a
    // "loading" published then would stand for a screen not yet drawn.
    if (changed && framesSwapped > 0) publish(lastScreen);
}
