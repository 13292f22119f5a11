// The commands behind keys, mouse and menu.
#include "app/commands.h"

#include <GL/glut.h>

#include <cstdlib>

#include "app/app_state.h"

namespace {

constexpr unsigned char kEscape = 27;

}  // namespace

void onKey(unsigned char key, int, int) {
    switch (key) {
        case kEscape:
        case 'q':
        case 'Q':
            // Through exit, so the viewer and its panorama are destroyed.
            std::exit(0);
        default: break;
    }
    glutPostRedisplay();
}

void onSpecialKey(int, int, int) { glutPostRedisplay(); }

void onMouse(int button, int state, int x, int y) {
    lastMouseX = x;
    lastMouseY = y;
    const int held = state == GLUT_DOWN ? 1 : 0;
    if (button == GLUT_LEFT_BUTTON) leftButton = held;
    if (button == GLUT_MIDDLE_BUTTON) middleButton = held;
    if (button == GLUT_RIGHT_BUTTON) rightButton = held;
}

void onMotion(int x, int y) {
    lastMouseX = x;
    lastMouseY = y;
    glutPostRedisplay();
}

void onMenu(int value) { onKey(static_cast<unsigned char>(value), 0, 0); }
