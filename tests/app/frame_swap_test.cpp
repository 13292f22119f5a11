// The loading screen's swap: whether it keeps the frame, and the frame kept
// through client memory where a swap does not, with swaps that behave as
// other drivers' do.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/freeglut.h>

#include <algorithm>
#include <cstdlib>

#include "app/frame_memory.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/gl_test_context.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;

void clearBackBuffer(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

int difference(const Rgba& a, const Rgba& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Red left half, blue right half, a green pixel in one corner: a frame whose
// copy shows if it comes back mirrored, shifted or only in part.
void drawMarkedFrame() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth / 2, kHeight);
    clearBackBuffer(1.0f, 0.0f, 0.0f);
    glScissor(kWidth / 2, 0, kWidth / 2, kHeight);
    clearBackBuffer(0.0f, 0.0f, 1.0f);
    glScissor(kWidth - 1, kHeight - 1, 1, 1);
    clearBackBuffer(0.0f, 1.0f, 0.0f);
    glDisable(GL_SCISSOR_TEST);
}

// A swap that leaves nothing of the frame behind, as exchanging and
// discarding swaps do.
void discardingSwap() {
    glutSwapBuffers();
    clearBackBuffer(0.0f, 0.0f, 0.0f);
}

class FrameSwapTest : public ShellTest {
protected:
    void TearDown() override {
        setBufferSwapForTesting(nullptr);
        forgetKeptFrame();
        ShellTest::TearDown();
    }
};

TEST_F(FrameSwapTest, SwapThatKeepsTheFrameKeepsNoCopy) {
    drawMarkedFrame();
    EXPECT_TRUE(swapBuffersKeepingFrame());
    // Nothing is kept: drawing back leaves the back buffer as it is.
    clearBackBuffer(0.0f, 0.0f, 0.0f);
    restoreKeptFrame();
    EXPECT_LE(difference(readBackPixel(10, 10), Rgba{0, 0, 0, 255}), 0);
}

TEST_F(FrameSwapTest, SwapThatDiscardsTheFrameKeepsItsCopy) {
    setBufferSwapForTesting(discardingSwap);
    drawMarkedFrame();
    EXPECT_FALSE(swapBuffersKeepingFrame());
    EXPECT_LE(difference(readBackPixel(10, 10), Rgba{0, 0, 0, 255}), 0) << "the swap under test did not discard";
    restoreKeptFrame();
    const struct {
        int x, y;
        Rgba expected;
    } pixels[] = {
        {0, 0, {255, 0, 0, 255}},           {kWidth / 2 - 1, kHeight - 1, {255, 0, 0, 255}},
        {kWidth / 2, 0, {0, 0, 255, 255}},  {kWidth - 2, kHeight - 1, {0, 0, 255, 255}},
        {kWidth - 1, kHeight - 1, {0, 255, 0, 255}},
    };
    for (const auto& p : pixels)
        EXPECT_LE(difference(readBackPixel(p.x, p.y), p.expected), 0) << "at " << p.x << ", " << p.y;
}

TEST_F(FrameSwapTest, PixelStoreAndReadBufferAreLeftAsTheyWere) {
    setBufferSwapForTesting(discardingSwap);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glReadBuffer(GL_FRONT);
    drawMarkedFrame();
    EXPECT_FALSE(swapBuffersKeepingFrame());
    GLint value = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 2);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
    EXPECT_EQ(value, 7);
    glGetIntegerv(GL_READ_BUFFER, &value);
    EXPECT_EQ(value, GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glReadBuffer(GL_BACK);
    // The copy was made with its own pixel store, whatever the caller's.
    restoreKeptFrame();
    EXPECT_LE(difference(readBackPixel(kWidth - 1, kHeight - 1), Rgba{0, 255, 0, 255}), 0);
}

}  // namespace
