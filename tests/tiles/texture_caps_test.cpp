// What the driver's strings tell of its textures: sizes, edge clamping, and
// whether its filtering runs on the CPU, which decides the filter of
// zoomed-out tiles.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/gl_test_context.h"
#include "tiles/texture_caps.h"

namespace {

struct CapsCase {
    const char* version;
    const char* renderer;
    const char* extensions;
    bool nonPowerOfTwo;
    bool edgeClamp;
    bool softwareRenderer;
};

TEST(TextureCaps, StringsOfTheDriverTellWhatItCanDo) {
    const CapsCase cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)", "", true, true, true},
        {"3.3 (Compatibility Profile) Mesa 22.3.6", "softpipe", "", true, true, true},
        {"2.1 Mesa 7.0.4", "Mesa X11 Software Rasterizer", "", true, true, true},
        {"4.6.0 NVIDIA 535.183.01", "NVIDIA GeForce RTX 3060/PCIe/SSE2", "", true, true, false},
        {"4.6 (Compatibility Profile) Mesa 23.0.4", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", true, true, false},
        {"1.1", "Old Card", "GL_EXT_texture_edge_clamp", false, true, false},
        {"1.1", "Old Card", "GL_SGIS_texture_edge_clamp GL_ARB_texture_non_power_of_two", true, true, false},
        // A name that only begins like the one wanted is another extension.
        {"1.1", "Old Card", "GL_ARB_texture_non_power_of_two_more GL_EXT_texture_edge_clamping", false, false, false},
        {"1.1", "Old Card", "", false, false, false},
        {nullptr, nullptr, nullptr, false, false, false},
    };
    for (const CapsCase& c : cases) {
        SCOPED_TRACE(std::string(c.version ? c.version : "(none)") + " / " + (c.renderer ? c.renderer : "(none)"));
        const TextureCaps caps = textureCapsFrom(c.version, c.renderer, c.extensions);
        EXPECT_EQ(caps.nonPowerOfTwo, c.nonPowerOfTwo);
        EXPECT_EQ(caps.edgeClamp, c.edgeClamp);
        EXPECT_EQ(caps.softwareRenderer, c.softwareRenderer);
        EXPECT_EQ(mipmapFilterFor(caps), c.softwareRenderer ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    }
}

// This machine's driver, asked through a real context: Mesa's llvmpipe.
TEST(TextureCaps, TheContextsDriverIsAsked) {
    REQUIRE_GL_CONTEXT();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    const TextureCaps caps = queryTextureCaps();
    EXPECT_EQ(caps.softwareRenderer, std::strstr(renderer, "llvmpipe") != nullptr) << renderer;
    EXPECT_TRUE(caps.edgeClamp);
}

}  // namespace
