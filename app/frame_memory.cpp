// The swap test and the kept frame.
#include "app/frame_memory.h"

#include <GL/glut.h>

#include <cstddef>
#include <vector>

#include "app/app_state.h"
#include "app/unit_square.h"

namespace {

// Rows compared by the swap test, spread over the viewport: enough to see a
// changed picture, little enough to cost nothing on a large screen.
constexpr int kComparedRows = 32;

struct Viewport {
    GLint x, y, width, height;
};

Viewport currentViewport() {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    return Viewport{v[0], v[1], v[2], v[3]};
}

// Smallest power of two from 1 up that is at least n, or 0 beyond `largest`.
GLint textureSideFor(GLint n, GLint largest) {
    GLint side = 1;
    while (side < n) {
        if (side > largest / 2) return 0;
        side *= 2;
    }
    return side <= largest ? side : 0;
}

// The sample rows of the back buffer's viewport, one after the other.
std::vector<unsigned char> readSampleRows(const Viewport& v) {
    const int rows = v.height < kComparedRows ? v.height : kComparedRows;
    const size_t rowBytes = static_cast<size_t>(v.width) * 4;
    std::vector<unsigned char> pixels(rowBytes * static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const GLint y = v.y + static_cast<GLint>(static_cast<long long>(v.height - 1) * i / (rows > 1 ? rows - 1 : 1));
        // RGBA rows are whole multiples of 4 bytes, so the default pack
        // alignment fits them.
        glReadPixels(v.x, y, v.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() + rowBytes * static_cast<size_t>(i));
    }
    return pixels;
}

}  // namespace

bool swapBuffersAndCheckBackBufferKept() {
    const Viewport v = currentViewport();
    if (v.width <= 0 || v.height <= 0) {
        glutSwapBuffers();
        return true;
    }
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glReadBuffer(GL_BACK);
    const std::vector<unsigned char> before = readSampleRows(v);
    glutSwapBuffers();
    const std::vector<unsigned char> after = readSampleRows(v);
    glPopAttrib();
    return before == after;
}

void keepFrame() {
    const Viewport v = currentViewport();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const GLint textureWidth = v.width > 0 ? textureSideFor(v.width, largest) : 0;
    const GLint textureHeight = v.height > 0 ? textureSideFor(v.height, largest) : 0;
    if (textureWidth == 0 || textureHeight == 0) {
        keptFrame.width = keptFrame.height = 0;
        return;
    }

    glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
    if (!keptFrame.texture) glGenTextures(1, &keptFrame.texture);
    glBindTexture(GL_TEXTURE_2D, keptFrame.texture);
    if (textureWidth != keptFrame.textureWidth || textureHeight != keptFrame.textureHeight) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, textureWidth, textureHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        keptFrame.textureWidth = textureWidth;
        keptFrame.textureHeight = textureHeight;
    }
    glReadBuffer(GL_BACK);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, v.x, v.y, v.width, v.height);
    glPopAttrib();
    keptFrame.width = v.width;
    keptFrame.height = v.height;
}

void restoreKeptFrame() {
    const Viewport v = currentViewport();
    if (!keptFrame.texture || keptFrame.width == 0 || keptFrame.width != v.width || keptFrame.height != v.height) return;

    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, keptFrame.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    pushUnitSquare();

    const GLfloat s = static_cast<GLfloat>(keptFrame.width) / static_cast<GLfloat>(keptFrame.textureWidth);
    const GLfloat t = static_cast<GLfloat>(keptFrame.height) / static_cast<GLfloat>(keptFrame.textureHeight);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(s, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glTexCoord2f(0.0f, t);
    glVertex2f(0.0f, 1.0f);
    glTexCoord2f(s, t);
    glVertex2f(1.0f, 1.0f);
    glEnd();

    popUnitSquare();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();
}

void forgetKeptFrame() {
    if (keptFrame.texture) glDeleteTextures(1, &keptFrame.texture);
    keptFrame = KeptFrame{};
}
