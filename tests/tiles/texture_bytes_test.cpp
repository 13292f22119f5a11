// The bytes a level takes at each internal format, in 64 bits.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>

#include "tiles/texture_bytes.h"

namespace {

// Each row gives the bytes expected from textureLevelBytes: width × height × bytes per texel, with
// GL_RGB held at four bytes. A zero or negative side gives zero. Sides up to 2147483647 are
// multiplied in 64 bits, so 65536 × 65536 × 4 comes out as 2^34 and does not wrap.
TEST(TextureLevelBytes, Table) {
    const struct {
        GLenum format;
        int width, height;
        uint64_t bytes;
    } cases[] = {
        {GL_LUMINANCE, 256, 256, 65536},
        {GL_ALPHA, 3, 5, 15},
        {GL_LUMINANCE_ALPHA, 3, 5, 30},
        {GL_RGB, 256, 93, 256u * 93u * 4u},  // three bytes kept in four
        {GL_RGBA, 1, 1, 4},
        {GL_RGB, 258, 258, 258u * 258u * 4u},  // a kept border counts
        {GL_RGBA, 0, 10, 0},
        {GL_RGB, 10, -1, 0},
        // Far beyond 32 bits: no wrap.
        {GL_RGBA, 65536, 65536, uint64_t{1} << 34},
        {GL_RGB, 2147483647, 2147483647, 2147483647ull * 2147483647ull * 4u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textureLevelBytes(c.format, c.width, c.height), c.bytes)
            << c.format << " " << c.width << " x " << c.height;
}

TEST(TextureBytesHeld, AddsAndReleasesNeverBelowZero) {
    // The held count is shared by the whole process, so every check is made against the value
    // found on entry.
    const uint64_t start = textureBytesHeld();
    addTextureBytes(1000);
    addTextureBytes(uint64_t{1} << 40);
    EXPECT_EQ(textureBytesHeld(), start + 1000 + (uint64_t{1} << 40));
    releaseTextureBytes(uint64_t{1} << 40);
    EXPECT_EQ(textureBytesHeld(), start + 1000);
    releaseTextureBytes(1000);
    EXPECT_EQ(textureBytesHeld(), start);
    addTextureBytes(5);
    // Start + 5 bytes are held here and start + 6 are released, one more than held; the count must
    // stop at zero instead of wrapping round.
    releaseTextureBytes(start + 6);
    EXPECT_EQ(textureBytesHeld(), 0u);
    // Puts the starting count back for any later code that reads it.
    addTextureBytes(start);
}

}  // namespace
