#include "viewer/viewer.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>

void Viewer::reset() { showGrid_ = false; }

void Viewer::reshape(unsigned newWidth, unsigned newHeight) {
    width_ = newWidth;
    height_ = newHeight;
    const unsigned largest = static_cast<unsigned>(INT_MAX);
    glViewport(0, 0, static_cast<GLsizei>(std::min(newWidth, largest)),
               static_cast<GLsizei>(std::min(newHeight, largest)));
    setProjection();
}

void Viewer::startFadeIn() {
    fadingIn_ = true;
    alpha_ = 0.0f;
}

void Viewer::setAlpha(float alpha) { alpha_ = std::isnan(alpha) ? 1.0f : std::clamp(alpha, 0.0f, 1.0f); }

void Viewer::updateFade() {
    alpha_ += fadingIn_ ? 0.004f : 0.002f;
    if (alpha_ > 1.0f) {
        alpha_ = 1.0f;
        fadingIn_ = false;
    }
    // Nothing clears the frame buffer, so a translucent frame is mixed into
    // the earlier ones; at full opacity blending would only cost time.
    if (alpha_ > 0.0f && alpha_ < 1.0f)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glColor4f(0.0f, 0.0f, 0.0f, alpha_);
}
