// The window's OpenGL start state.
#include "app/gl_start_state.h"

#include <GL/gl.h>

// Depth testing is off, so each draw lands over what earlier draws left, in call order, whatever
// its depth.
void applyWindowGlState() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLineWidth(0.8f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
