// The window's display callbacks.
#include "app/display.h"

#include <GL/glut.h>

#include "app/app_state.h"

namespace {

constexpr unsigned kRateReportIntervalMs = 3000;

}  // namespace

void displayLoading() {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    glutDisplayFunc(displayFrame);
}

void displayFrame() {
    viewer->draw();
    ++frameCount;
    glutSwapBuffers();
}

void onFpsTimer(int) { glutTimerFunc(kRateReportIntervalMs, onFpsTimer, 0); }

void onReshape(int width, int height) {
    viewer->reshape(static_cast<unsigned>(width), static_cast<unsigned>(height));
}
