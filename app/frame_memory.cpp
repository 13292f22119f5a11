// The swap test and the kept frame.
#include "app/frame_memory.h"

#include <GL/glut.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "app/unit_square.h"
#include "app/window_state.h"
#include "tiles/texture_bytes.h"

// How the window's frames are kept across a swap (app/window_state.h).
bool backBufferKeptAfterSwap = true;
KeptFrame keptFrame;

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

// The swap both swap functions make; null: glutSwapBuffers.
void (*bufferSwap)() = nullptr;

void swapBuffers() {
    if (bufferSwap)
        bufferSwap();
    else
        glutSwapBuffers();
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

int sampleRowCount(const Viewport& v) { return v.height < kComparedRows ? v.height : kComparedRows; }

// The row of the viewport (from its bottom) that sample row i of `rows` is.
GLint sampleRow(const Viewport& v, int i, int rows) {
    return static_cast<GLint>(static_cast<long long>(v.height - 1) * i / (rows > 1 ? rows - 1 : 1));
}

// The sample rows of the back buffer's viewport, one after the other.
std::vector<unsigned char> readSampleRows(const Viewport& v) {
    const int rows = sampleRowCount(v);
    const size_t rowBytes = static_cast<size_t>(v.width) * 4;
    std::vector<unsigned char> pixels(rowBytes * static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        // RGBA rows are whole multiples of 4 bytes, so the default pack
        // alignment fits them.
        glReadPixels(v.x, v.y + sampleRow(v, i, rows), v.width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data() + rowBytes * static_cast<size_t>(i));
    }
    return pixels;
}

// Whether the sample rows `after` are the same rows of the whole viewport `frame`.
bool sampleRowsMatch(const Viewport& v, const std::vector<unsigned char>& frame,
                     const std::vector<unsigned char>& after) {
    const int rows = sampleRowCount(v);
    const size_t rowBytes = static_cast<size_t>(v.width) * 4;
    for (int i = 0; i < rows; ++i) {
        const unsigned char* sampled = after.data() + rowBytes * static_cast<size_t>(i);
        const unsigned char* whole = frame.data() + rowBytes * static_cast<size_t>(sampleRow(v, i, rows));
        if (!std::equal(sampled, sampled + rowBytes, whole)) return false;
    }
    return true;
}

// Binds keptFrame's texture, made or grown to hold the viewport; false
// (nothing bound, nothing kept) when the viewport is empty or larger than the
// largest texture. Expects GL_TEXTURE_BIT pushed by the caller.
bool bindKeptTextureFor(const Viewport& v) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const GLint textureWidth = v.width > 0 ? textureSideFor(v.width, largest) : 0;
    const GLint textureHeight = v.height > 0 ? textureSideFor(v.height, largest) : 0;
    if (textureWidth == 0 || textureHeight == 0) {
        keptFrame.width = keptFrame.height = 0;
        return false;
    }
    if (!keptFrame.texture) glGenTextures(1, &keptFrame.texture);
    glBindTexture(GL_TEXTURE_2D, keptFrame.texture);
    if (textureWidth != keptFrame.textureWidth || textureHeight != keptFrame.textureHeight) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, textureWidth, textureHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        releaseTextureBytes(textureLevelBytes(GL_RGB, keptFrame.textureWidth, keptFrame.textureHeight));
        addTextureBytes(textureLevelBytes(GL_RGB, textureWidth, textureHeight));
        keptFrame.textureWidth = textureWidth;
        keptFrame.textureHeight = textureHeight;
    }
    return true;
}

}  // namespace

bool swapBuffersAndCheckBackBufferKept() {
    const Viewport v = currentViewport();
    if (v.width <= 0 || v.height <= 0) {
        swapBuffers();
        return true;
    }
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glReadBuffer(GL_BACK);
    const std::vector<unsigned char> before = readSampleRows(v);
    swapBuffers();
    const std::vector<unsigned char> after = readSampleRows(v);
    glPopAttrib();
    return before == after;
}

bool swapBuffersKeepingFrame() {
    const Viewport v = currentViewport();
    if (v.width <= 0 || v.height <= 0) {
        swapBuffers();
        forgetKeptFrame();
        return true;
    }
    glPushAttrib(GL_PIXEL_MODE_BIT | GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Tightly packed RGBA rows, read and written whole.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> frame(static_cast<size_t>(v.width) * static_cast<size_t>(v.height) * 4);
    glReadPixels(v.x, v.y, v.width, v.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    swapBuffers();
    const bool keptBySwap = sampleRowsMatch(v, frame, readSampleRows(v));
    if (keptBySwap) {
        forgetKeptFrame();
    } else if (bindKeptTextureFor(v)) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, v.width, v.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        keptFrame.width = v.width;
        keptFrame.height = v.height;
    }
    glPopClientAttrib();
    glPopAttrib();
    return keptBySwap;
}

void setBufferSwapForTesting(void (*swap)()) { bufferSwap = swap; }

void keepFrame() {
    const Viewport v = currentViewport();
    glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
    if (!bindKeptTextureFor(v)) {
        glPopAttrib();
        return;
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
    releaseTextureBytes(textureLevelBytes(GL_RGB, keptFrame.textureWidth, keptFrame.textureHeight));
    keptFrame = KeptFrame{};
}
