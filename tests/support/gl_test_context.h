#pragma once
// A real OpenGL context for tests: a 512 x 384 double-buffered GLUT window on
// the display named by $DISPLAY (Xvfb in the suite), current on the calling
// thread. Made once per test process and kept to its end.

// Makes the window and its context current (once); false if there is no display.
bool ensureGlTestContext();

// Reads the RGBA bytes of the pixel (x, y) of the back buffer, y counted
// from the bottom.
struct Rgba {
    unsigned char r, g, b, a;
};
Rgba readBackPixel(int x, int y);

// Use at the top of a GL test: skips nothing, fails the test when no context can be made.
#define REQUIRE_GL_CONTEXT() ASSERT_TRUE(ensureGlTestContext()) << "no X display for an OpenGL context"
