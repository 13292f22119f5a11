#include "viewer/viewer.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>

void Viewer::reset() { showGrid = 0; }

void Viewer::reshape(unsigned newWidth, unsigned newHeight) {
    width = newWidth;
    height = newHeight;
    // A minimised window reports a zero side; its aspect would be 0 or
    // infinite and leave no usable projection for when it comes back.
    if (newWidth > 0 && newHeight > 0) aspect = static_cast<float>(newWidth) / static_cast<float>(newHeight);
    const unsigned largest = static_cast<unsigned>(INT_MAX);
    glViewport(0, 0, static_cast<GLsizei>(std::min(newWidth, largest)),
               static_cast<GLsizei>(std::min(newHeight, largest)));
    setProjection();
}

void Viewer::startFadeIn() {
    fadingIn = 1;
    alpha = 0.0f;
}

void Viewer::updateFade() {
    alpha += fadingIn ? 0.004f : 0.002f;
    if (alpha > 1.0f) {
        alpha = 1.0f;
        fadingIn = 0;
    }
    // Nothing clears the frame buffer, so a translucent frame is mixed into
    // the earlier ones; at full opacity blending would only cost time.
    if (alpha > 0.0f && alpha < 1.0f)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glColor4f(0.0f, 0.0f, 0.0f, alpha);
}
