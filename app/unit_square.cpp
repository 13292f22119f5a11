// The unit square as the coordinate system.
#include "app/unit_square.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

// Loads the current projection and model-view matrices with the square's.
void loadIntoCurrentMatrices() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, 1.0, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace

void loadUnitSquare() { loadIntoCurrentMatrices(); }

void pushUnitSquare() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    loadIntoCurrentMatrices();
}

void popUnitSquare() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
