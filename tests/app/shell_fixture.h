#pragma once
// Common ground of the shell's unit tests: the test's GL context (512 x 384)
// on an X server of the test process's own, with the built-in panorama in
// the global viewer, the shell's state put back to its start values before
// every test, and a way to see whether a command asked GLUT for a redisplay.
#include <gtest/gtest.h>

#include <functional>
#include <string>

// The fixture of the shell tests; fails the test when there is no context.
// The process's first GL context is made on a private Xvfb (ctest runs every
// test in a process of its own), so no other test's window covers the
// test's window or takes its pointer, focus or clipboard; $DISPLAY names
// that server from then on.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Makes the shell's objects (the camera in `viewer`) as main does, once per
// process.
void ensureShellObjects();

// Loads "#Test.jpg" with 256-texel tiles into the viewer, once per process.
void ensurePanoramaLoaded();

// Every switch, counter and mouse flag of the shell at its start value, the
// viewer reshaped to 512 x 384 and reset, with full opacity and no fade.
void resetShellState();

// How many times GLUT called the display callback while it processed the
// work that `action` left: 1 when the action posted a redisplay, 0 when it
// did not. Replaces the test window's display callback.
int redisplaysAfter(const std::function<void()>& action);

// A small TGA file (24-bit, bottom-up) of width x height pixels written to a
// temporary directory, removed again with the object. Pixel (x, y), y from
// the bottom, has the colour colourAt(x, y).
class TgaFile {
public:
    TgaFile(int width, int height, const std::function<void(int x, int y, unsigned char rgb[3])>& colourAt);
    ~TgaFile();
    TgaFile(const TgaFile&) = delete;
    TgaFile& operator=(const TgaFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string directory_;
    std::string path_;
};
